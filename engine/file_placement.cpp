// Placing a fetched file: its temporary file, the waits for a held target, the move and the script line.
#include "engine/file_placement.h"

#include <algorithm>

#include "engine/list/path_rules.h"
#include "platform/wide_names.h"
#include "shell/uninstall_script.h"

namespace {

// A scanner lets go of a fresh file within a moment, a program the user closes within seconds: the pauses
// between two moves grow from the first to the longest.
constexpr DWORD kFirstPauseMs = 100;
constexpr DWORD kLongestPauseMs = 2000;
constexpr DWORD kStopPollMs = 50;

// "\\?\C:\..." or "\\?\UNC\server\share\...": the system takes the name as it is, without the
// 260-character limit of the plain form.
std::wstring ExtendedLengthPath(const std::string& path)
{
    std::string literal = LiteralPath936(path);
    std::wstring prefix = L"\\\\?\\";
    if (literal.compare(0, 2, "\\\\") == 0) {
        literal.erase(0, 2);
        prefix += L"UNC\\";
    }
    std::wstring wide;
    if (!WideFrom936(literal, wide))
        return std::wstring();   // names nothing: the call fails
    return prefix + wide;
}

// A target that is a folder or read-only cannot be replaced however often the move is tried (the system
// refuses the move over it); asked before moving, so that it fails at once and alike everywhere.
bool IsUnreplaceable(const std::wstring& target)
{
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

// An error of a move over target that another program holding target explains: a sharing or lock violation, or
// a denial where target itself may be deleted; false for a lasting denial (no rights to target).
bool IsHeldByAnotherProgram(DWORD error, const std::wstring& target)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return true;
    if (error != ERROR_ACCESS_DENIED)
        return false;
    // Windows refuses to replace a running exe or a loaded DLL with a denial, yet lets it be renamed, which
    // asks for the same DELETE access: where that is granted, or refused only for the sharing, the file is in
    // use; where it is denied, this user may not replace it at all.
    unique_file probe(::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return probe || ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

unique_file CFilePlacement::BeginDownload(const std::string& tempPath)
{
    CSingleLock lock(m_cs);
    if (m_script.IsSealed())
        return unique_file();
    unique_file file(::CreateFileW(ExtendedLengthPath(tempPath).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        m_inFlight.insert(tempPath);
    return file;
}

unique_file CFilePlacement::OpenDownload(const std::string& tempPath)
{
    // Shared for deletion, so that Seal() can still remove it meanwhile.
    return unique_file(::CreateFileW(ExtendedLengthPath(tempPath).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

void CFilePlacement::Discard(const std::string& tempPath)
{
    CSingleLock lock(m_cs);
    ::DeleteFileW(ExtendedLengthPath(tempPath).c_str());
    m_inFlight.erase(tempPath);
}

CFilePlacement::Move CFilePlacement::TryMove(const std::string& tempPath, const std::string& target)
{
    CSingleLock lock(m_cs);
    if (m_script.IsSealed())
        return Move::Sealed;
    const std::wstring wideTarget = ExtendedLengthPath(target);
    if (::MoveFileExW(ExtendedLengthPath(tempPath).c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        m_inFlight.erase(tempPath);
        m_script.MakeAndRecord([] { return true; }, UninstallScript::Line::Delete, WideFrom936(target));
        return Move::Placed;
    }
    return IsHeldByAnotherProgram(::GetLastError(), wideTarget) ? Move::Held : Move::Lasting;
}

CFilePlacement::Result CFilePlacement::Place(const std::string& tempPath, const std::string& target,
                                             const std::function<bool()>& stopped)
{
    if (IsUnreplaceable(ExtendedLengthPath(target))) {
        Discard(tempPath);
        return Result::Lasting;
    }
    const DWORD started = ::GetTickCount();
    DWORD pause = kFirstPauseMs;
    for (;;) {
        switch (TryMove(tempPath, target)) {
        case Move::Placed:
            return Result::Placed;
        case Move::Sealed:
            Discard(tempPath);
            return Result::Abandoned;
        case Move::Lasting:
            Discard(tempPath);
            return Result::Lasting;
        case Move::Held:
            break;
        }
        if (::GetTickCount() - started >= kInUseWaitMs)
            return Result::InUse;
        for (DWORD waited = 0; waited < pause; waited += kStopPollMs) {
            if (stopped()) {
                Discard(tempPath);
                return Result::Abandoned;
            }
            ::Sleep(kStopPollMs);
        }
        pause = std::min(pause * 2, kLongestPauseMs);
    }
}

void CFilePlacement::Seal()
{
    CSingleLock lock(m_cs);
    for (const std::string& temp : m_inFlight)
        ::DeleteFileW(ExtendedLengthPath(temp).c_str());
    m_inFlight.clear();
    m_script.Seal();
}
