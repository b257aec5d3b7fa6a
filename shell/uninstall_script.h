// The uninstall script unload.bat while it is written, and the lock that keeps it whole.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/handles.h"
#include "shell/batch_lines.h"

// Shared by the worker, which appends lines as it places files (engine/file_placement.h) and makes links, and
// the window's thread, which may end the script while the worker is still blocked in a download. Each line is
// written under the script's lock, and so is Seal(), which writes the last line and closes the file: after it
// no line is added.
//
// The run writes its script beside unload.bat, and Seal() moves it over the script of an earlier run in one
// step, with the earlier script's lines whose files, links and folders are still there carried over: whatever
// a run comes to (a server that is gone, a refused list, a stop), unload.bat names everything of either run
// that is in place, and never less. A script that could not be written whole replaces nothing.
class UninstallScript {
public:
    UninstallScript() = default;
    UninstallScript(const UninstallScript&) = delete;
    UninstallScript& operator=(const UninstallScript&) = delete;

    // Reads the script at path (a code page 936 path) that an earlier run left, and creates this run's beside
    // it. False when the script cannot be written there (a folder or a read-only file of that name, no rights):
    // the run must not go on without its script. Once sealed (the window's thread ended the run before a
    // starved worker got here) it does nothing and is false: the earlier script stays as it is.
    bool Open(const std::string& path);

    enum class Line { Delete, RemoveFolder };
    // Makes something the script must undo (a shell link, the program group) and appends its line, as one
    // step: nothing is made once the script is sealed, and the line names only what make() made (it is
    // written after it, when its short name exists). False when nothing was made. A path that the script
    // cannot name (see ScriptNameOf) gets no line.
    bool MakeAndRecord(const std::function<bool()>& make, Line line, const std::wstring& path);

    // Appends the earlier script's lines that still name something and the self-delete line, and puts the
    // script in place of the earlier one; once.
    void Seal();
    bool IsSealed();
    // After Seal(): ERROR_SUCCESS when the script is in place; otherwise why it could not be written whole
    // (ERROR_DISK_FULL for a short write), and the earlier script stays.
    DWORD WriteError();

private:
    void WriteLine(Line line, const std::wstring& path);   // under m_cs
    void Write(const std::string& bytes);                   // under m_cs
    void CarryOverEarlierLines();                           // under m_cs

    CCriticalSection m_cs;
    unique_file m_file;
    std::wstring m_path;                  // unload.bat
    std::wstring m_newPath;               // this run's script until Seal() puts it in place
    std::vector<ScriptLine> m_earlier;    // the lines of the script an earlier run left
    std::set<std::string> m_written;      // with an earlier script: the lines written, which no earlier line repeats
    DWORD m_writeError = ERROR_SUCCESS;
    bool m_bSealed = false;
};

// The bytes that name path in unload.bat, as cmd reads the script through the uninstall link: in the
// system's OEM code page, '%' doubled and '/' as a backslash. Where that code page cannot hold a character of the
// path, the path's short (8.3) form, which the system makes in that code page's characters. False where
// neither exists: the line is then left out rather than name something else ('?' is a wildcard for del).
bool ScriptNameOf(const std::wstring& path, std::string& name);
