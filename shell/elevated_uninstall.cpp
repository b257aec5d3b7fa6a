// Whether the uninstall link must ask for elevation: an elevated install into the machine-wide folder.
#include "shell/elevated_uninstall.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "engine/list/list_files.h"
#include "platform/handles.h"
#include "platform/wide_names.h"

namespace {

bool RunsElevated()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    unique_kernel_handle owner(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

// The long form of a path whose folders exist (C:\PROGRA~1\Qelmora -> C:\Program Files\Qelmora); the path as
// it is where the system gives none.
std::wstring LongForm(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD length = ::GetLongPathNameW(path.c_str(), buffer, sizeof buffer / sizeof buffer[0]);
    return length > 0 && length < sizeof buffer / sizeof buffer[0] ? std::wstring(buffer, length) : path;
}

// folder is base itself or lies below it, compared as the file system compares names.
bool IsWithin(const std::wstring& folder, std::wstring base)
{
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    if (base.empty() || folder.size() < base.size())
        return false;
    if (::CompareStringOrdinal(folder.c_str(), static_cast<int>(base.size()), base.c_str(),
                               static_cast<int>(base.size()), TRUE) != CSTR_EQUAL)
        return false;
    return folder.size() == base.size() || folder[base.size()] == L'\\' || folder[base.size()] == L'/';
}

}  // namespace

bool UninstallNeedsElevation(const std::string& folder)
{
    const std::wstring wide = WideFrom936(folder);
    if (wide.empty() || !RunsElevated())
        return false;
    // Short names (C:\PROGRA~1\) compare in their long form, on both sides.
    const std::wstring installed = LongForm(wide);
    std::vector<std::wstring> bases = {WideFrom936(kDefaultInstallDir936)};
    for (const int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        wchar_t programFiles[MAX_PATH] = {};
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, programFiles)))
            bases.push_back(programFiles);
    }
    // A 32-bit process on 64-bit Windows is given the x86 folder for both; the 64-bit one is named by this
    // variable, which Windows sets for such processes.
    wchar_t native[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"ProgramW6432", native, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        bases.push_back(native);
    for (const std::wstring& base : bases)
        if (IsWithin(installed, LongForm(base)) || IsWithin(wide, base))
            return true;
    return false;
}
