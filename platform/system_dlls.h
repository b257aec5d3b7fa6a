// The system DLLs the program uses that are not KnownDLLs, loaded from System32 only, with every function
// it calls from them held in a pointer of that function's own type.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <wininet.h>
#include <bcrypt.h>
#include <restartmanager.h>

#include <string>

// Windows looks for a statically imported DLL that is not a KnownDLL beside the exe first, so an installer
// started from a Downloads folder would load a wininet.dll planted there. These three are therefore not
// imported: they are loaded here, by a search that covers System32 alone, for them and for their own
// dependencies. Each pointer is declared with decltype of the SDK's declaration, so the compiler checks its
// types and calling convention on every call, on i686 (stdcall) as on x86_64.
#define QELMORA_WININET_FUNCTIONS(X) \
    X(InternetOpenA)                 \
    X(InternetConnectA)              \
    X(InternetCrackUrlA)             \
    X(InternetSetOptionA)            \
    X(InternetSetOptionExA)          \
    X(InternetReadFile)              \
    X(InternetCloseHandle)           \
    X(HttpOpenRequestA)              \
    X(HttpSendRequestA)              \
    X(HttpQueryInfoA)
#define QELMORA_BCRYPT_FUNCTIONS(X)  \
    X(BCryptOpenAlgorithmProvider)   \
    X(BCryptCloseAlgorithmProvider)  \
    X(BCryptImportKeyPair)           \
    X(BCryptDestroyKey)              \
    X(BCryptVerifySignature)         \
    X(BCryptCreateHash)              \
    X(BCryptHashData)                \
    X(BCryptFinishHash)              \
    X(BCryptDestroyHash)
#define QELMORA_COMCTL32_FUNCTIONS(X) \
    X(InitCommonControlsEx)
#define QELMORA_RSTRTMGR_FUNCTIONS(X) \
    X(RmStartSession)                \
    X(RmRegisterResources)           \
    X(RmGetList)                     \
    X(RmEndSession)

#define QELMORA_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
struct WinInetFunctions { QELMORA_WININET_FUNCTIONS(QELMORA_FUNCTION_POINTER) };
struct BCryptFunctions { QELMORA_BCRYPT_FUNCTIONS(QELMORA_FUNCTION_POINTER) };
struct CommonControlsFunctions { QELMORA_COMCTL32_FUNCTIONS(QELMORA_FUNCTION_POINTER) };
struct RestartManagerFunctions { QELMORA_RSTRTMGR_FUNCTIONS(QELMORA_FUNCTION_POINTER) };
#undef QELMORA_FUNCTION_POINTER

// Restricts every later DLL load of the process to System32 where the system can (SetDefaultDllDirectories:
// Windows 8 and later, 7 with its update), then loads the three DLLs and every function above, once.
// Returns null when all are there, otherwise the name of the first DLL or function that is not, so that the
// program can say so and end before anything could call it. Every program calls it when it starts.
const wchar_t* LoadSystemDlls();

// What the program says when one is missing: a GB2312 text in UTF-16, ending in the missing name.
std::wstring MissingSystemDllText(const wchar_t* missing);

// The functions, loaded on first use if LoadSystemDlls was not called yet. A program that uses one whose
// DLL or function is missing ends here with a fatal error naming it: no pointer is ever called while null.
const WinInetFunctions& WinInet();
const BCryptFunctions& BCrypt();
const CommonControlsFunctions& CommonControls();
// Restart Manager, which only says who holds a file: loaded from System32 the same way on first use, and null
// where the system has none (the program then names the file alone).
const RestartManagerFunctions* RestartManager();
