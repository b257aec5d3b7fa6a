// The uninstall script unload.bat while it is written, and the lock that keeps it whole.
#include "shell/uninstall_script.h"

#include "platform/wide_names.h"
#include "shell/batch_lines.h"

namespace {

// An earlier script is read whole; one larger than this was not written by the installer.
constexpr LONGLONG kEarlierScriptLimit = 256LL * 1024 * 1024;

std::string ReadEarlierScript(const std::wstring& path)
{
    unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > kEarlierScriptLimit)
        return std::string();
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!bytes.empty() && (!::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                           got != bytes.size()))
        return std::string();
    return bytes;
}

// What an earlier line names is still there: a file for a del line, a folder for an rd line.
bool StillThere(const ScriptLine& line)
{
    const std::wstring path = WideFromOem(line.path);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder == (line.kind == ScriptLine::Kind::RemoveFolder);
}

}  // namespace

bool UninstallScript::Open(const std::string& path)
{
    CSingleLock lock(m_cs);
    if (m_bSealed)
        return false;
    m_path = WideFrom936(path);
    // Only a file the move can replace: not a folder, not a read-only file.
    const DWORD attributes = ::GetFileAttributesW(m_path.c_str());
    if (m_path.empty() || (attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0))
        return false;
    m_earlier = ReadScriptLines(ReadEarlierScript(m_path));
    // The download suffix: no line of any list can name this file.
    m_newPath = m_path + L".~qdl";
    m_file.reset(::CreateFileW(m_newPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
    if (!m_file)
        return false;
    Write(kScriptFirstLine);
    return m_writeError == ERROR_SUCCESS;
}

bool UninstallScript::MakeAndRecord(const std::function<bool()>& make, Line line, const std::wstring& path)
{
    CSingleLock lock(m_cs);
    if (m_bSealed || !make())
        return false;
    WriteLine(line, path);
    return true;
}

void UninstallScript::WriteLine(Line line, const std::wstring& path)
{
    std::string name;
    if (!m_file || !ScriptNameOf(path, name))
        return;
    const std::string bytes = line == Line::Delete ? FileDeleteLine(name) : FolderRemovalLine(name);
    if (!m_earlier.empty())
        m_written.insert(bytes);   // only an earlier script's lines are ever compared with it
    Write(bytes);
}

void UninstallScript::Write(const std::string& bytes)
{
    if (!m_file || m_writeError != ERROR_SUCCESS)
        return;
    DWORD written = 0;
    if (!::WriteFile(m_file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        m_writeError = ::GetLastError();
    else if (written != bytes.size())
        m_writeError = ERROR_DISK_FULL;   // a short write: the volume took no more
}

void UninstallScript::CarryOverEarlierLines()
{
    for (const ScriptLine& line : m_earlier) {
        if (m_written.count(line.bytes) == 0 && StillThere(line)) {
            m_written.insert(line.bytes);
            Write(line.bytes);
        }
    }
    m_earlier.clear();
}

void UninstallScript::Seal()
{
    CSingleLock lock(m_cs);
    if (m_bSealed)
        return;
    m_bSealed = true;
    if (!m_file)
        return;
    CarryOverEarlierLines();
    Write(kSelfDeleteLine);
    if (m_writeError == ERROR_SUCCESS && !::FlushFileBuffers(m_file.get()))
        m_writeError = ::GetLastError();
    m_file.reset();
    if (m_writeError == ERROR_SUCCESS &&
        !::MoveFileExW(m_newPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        m_writeError = ::GetLastError();
    if (m_writeError != ERROR_SUCCESS)
        ::DeleteFileW(m_newPath.c_str());
}

DWORD UninstallScript::WriteError()
{
    CSingleLock lock(m_cs);
    return m_writeError;
}

bool UninstallScript::IsSealed()
{
    CSingleLock lock(m_cs);
    return m_bSealed;
}

bool ScriptNameOf(const std::wstring& path, std::string& name)
{
    const auto escaped = [](const std::wstring& wide) {
        const std::u16string units = EscapeForBatch(std::u16string(wide.begin(), wide.end()));
        return std::wstring(units.begin(), units.end());
    };
    if (path.empty())
        return false;
    if (OemFromWide(escaped(path), name))
        return true;
    const std::wstring shortPath = ShortPathOf(path);
    return !shortPath.empty() && OemFromWide(escaped(shortPath), name);
}
