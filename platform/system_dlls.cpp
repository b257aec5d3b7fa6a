// The system DLLs that are not KnownDLLs: loaded from System32 only, each function bound by its own type.
#include "platform/system_dlls.h"

#include <string>

#include "platform/wide_names.h"

namespace {

// The flags of the update that brought SetDefaultDllDirectories (Windows 8 and later, 7 with KB2533623);
// the SDK headers declare them only for Windows 8.
constexpr DWORD kSearchSystem32 = 0x00000800;   // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

struct SystemDlls {
    WinInetFunctions wininet;
    BCryptFunctions bcrypt;
    CommonControlsFunctions comctl32;
    std::wstring missing;   // the first DLL or function that could not be had; empty when all are there
};

// Where the system knows the search flags, later loads by anyone in the process (the shell, COM, the imaging
// component) search System32 only too. Where it does not, the current folder at least leaves the search.
bool RestrictDllSearch()
{
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                         reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                   : nullptr;
    if (setDefault && setDefault(kSearchSystem32))
        return true;
    ::SetDllDirectoryW(L"");
    return false;
}

// Asked once, before the first DLL is loaded: whether the system knows the search flags.
bool SearchFlags()
{
    static const bool flags = RestrictDllSearch();
    return flags;
}

// With the flags, by name from System32, its dependencies from there too. Without them, by its full System32
// path, and LOAD_WITH_ALTERED_SEARCH_PATH looks for its dependencies in its own folder, not beside the exe.
// Common Controls is asked for by name in either case: the manifest's dependency redirects the name to the
// system's side-by-side version 6 before any folder is searched, where a path would give version 5.
HMODULE LoadFromSystem32(const wchar_t* name, bool flags, bool sideBySide)
{
    if (flags)
        return ::LoadLibraryExW(name, nullptr, kSearchSystem32);
    if (sideBySide)
        return ::LoadLibraryW(name);
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    return ::LoadLibraryExW((std::wstring(system) + L"\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Function>
bool Bind(HMODULE module, const char* name, Function& slot)
{
    const FARPROC address = module ? ::GetProcAddress(module, name) : nullptr;
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    return address != nullptr;
}

// The DLLs stay loaded for the program's life.
SystemDlls Load()
{
    SystemDlls dlls;
    const bool flags = SearchFlags();
    const auto load = [&](const wchar_t* dll, bool sideBySide) {
        HMODULE module = LoadFromSystem32(dll, flags, sideBySide);
        if (module == nullptr && dlls.missing.empty())
            dlls.missing = dll;
        return module;
    };
    const auto bind = [&](HMODULE module, const char* name, auto& slot) {
        if (!Bind(module, name, slot) && dlls.missing.empty())
            dlls.missing = WideFrom936(name);
    };
    const HMODULE wininet = load(L"wininet.dll", false);
    const HMODULE bcrypt = load(L"bcrypt.dll", false);
    const HMODULE comctl32 = load(L"comctl32.dll", true);
#define QELMORA_BIND_WININET(name) bind(wininet, #name, dlls.wininet.name);
#define QELMORA_BIND_BCRYPT(name) bind(bcrypt, #name, dlls.bcrypt.name);
#define QELMORA_BIND_COMCTL32(name) bind(comctl32, #name, dlls.comctl32.name);
    QELMORA_WININET_FUNCTIONS(QELMORA_BIND_WININET)
    QELMORA_BCRYPT_FUNCTIONS(QELMORA_BIND_BCRYPT)
    QELMORA_COMCTL32_FUNCTIONS(QELMORA_BIND_COMCTL32)
#undef QELMORA_BIND_COMCTL32
#undef QELMORA_BIND_BCRYPT
#undef QELMORA_BIND_WININET
    return dlls;
}

const SystemDlls& Loaded()
{
    static const SystemDlls dlls = Load();
    return dlls;
}

const SystemDlls& Complete()
{
    const SystemDlls& dlls = Loaded();
    if (!dlls.missing.empty())
        ::FatalAppExitW(0, MissingSystemDllText(dlls.missing.c_str()).c_str());
    return dlls;
}

}  // namespace

const wchar_t* LoadSystemDlls()
{
    const SystemDlls& dlls = Loaded();
    return dlls.missing.empty() ? nullptr : dlls.missing.c_str();
}

std::wstring MissingSystemDllText(const wchar_t* missing)
{
    return WideFrom936("安装程序无法运行，缺少系统组件：") + missing;
}

const RestartManagerFunctions* RestartManager()
{
    static const RestartManagerFunctions* const functions = [] () -> const RestartManagerFunctions* {
        static RestartManagerFunctions loaded;
        const HMODULE rstrtmgr = LoadFromSystem32(L"rstrtmgr.dll", SearchFlags(), false);
        bool complete = rstrtmgr != nullptr;
#define QELMORA_BIND_RSTRTMGR(name) complete = Bind(rstrtmgr, #name, loaded.name) && complete;
        QELMORA_RSTRTMGR_FUNCTIONS(QELMORA_BIND_RSTRTMGR)
#undef QELMORA_BIND_RSTRTMGR
        return complete ? &loaded : nullptr;
    }();
    return functions;
}

const WinInetFunctions& WinInet() { return Complete().wininet; }
const BCryptFunctions& BCrypt() { return Complete().bcrypt; }
const CommonControlsFunctions& CommonControls() { return Complete().comctl32; }
