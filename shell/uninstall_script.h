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

// Shared by the worker, which appends lines and places downloaded files, its read-ahead fetchers, which
// create temporary files, and the window's thread, which may end the script while the worker is still
// blocked in a download.
//
// Every placement (moving a finished download over its target and appending the target's line)
// happens under one lock, and so does Seal(), which writes the last line and closes the file. After
// Seal() nothing is placed any more: every download in flight or fetched but not yet placed is
// abandoned and its temporary file removed.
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

    // Creates the temporary file of a download and remembers it, unless the script is sealed
    // (then the result is empty). The handle allows deletion, so Seal() can remove the file.
    // Temporary names are opened in their extended-length form, so they may pass 259 bytes.
    unique_file BeginDownload(const std::string& tempPath);

    enum class PlaceResult { Placed, Failed, Abandoned };
    // Moves the finished temporary file over target and appends the line that deletes target, as one
    // step. A target that the script cannot name (see ScriptNameOf) is placed without a line.
    PlaceResult PlaceDownload(const std::string& tempPath, const std::string& target, DWORD* error);

    enum class Line { Delete, RemoveFolder };
    // Makes something the script must undo (a shell link, the program group) and appends its line, as one
    // step: nothing is made once the script is sealed, and the line names only what make() made (it is
    // written after it, when its short name exists). False when nothing was made.
    bool MakeAndRecord(const std::function<bool()>& make, Line line, const std::wstring& path);
    // Deletes the temporary file of a download that will not be placed and forgets it.
    void DiscardDownload(const std::string& tempPath);

    // Removes an unfinished download, appends the earlier script's lines that still name something and the
    // self-delete line, and puts the script in place of the earlier one; once.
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
    std::set<std::string> m_written;      // the lines this run wrote
    DWORD m_writeError = ERROR_SUCCESS;
    bool m_bSealed = false;
    std::set<std::string> m_inFlight;   // temporary files of downloads under way or not yet placed
};

// The bytes that name path in unload.bat, as cmd reads the script through the uninstall link: in the
// system's OEM code page, '%' doubled and '/' as a backslash. Where that code page cannot hold a character of the
// path, the path's short (8.3) form, which the system makes in that code page's characters. False where
// neither exists: the line is then left out rather than name something else ('?' is a wildcard for del).
bool ScriptNameOf(const std::wstring& path, std::string& name);
