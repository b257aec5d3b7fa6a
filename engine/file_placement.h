// Placing a fetched file: its temporary file beside the target, the waits for a target another program holds,
// the move over the target and the target's uninstall line.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>

#include "platform/critical_section.h"
#include "platform/handles.h"

class UninstallScript;

// Shared by the walk, which places files, the read-ahead's fetchers, which create and drop temporary files, and
// the window's thread, which may end the run while the worker is still blocked in a download.
//
// A move and its script line happen under one lock, and so does Seal(): after Seal() nothing is placed any more,
// every download in flight or fetched but not yet placed is abandoned and its temporary file removed, so the
// script names exactly the files that are in place.
//
// A target that another program holds (the product still running, a virus scanner that opened the fresh file)
// keeps its complete download beside it: only the move is tried again, with a growing pause, for about
// kInUseWaitMs. A target that stays held is InUse, still with its download, so that the user can be asked to
// close the program and the move tried again without a second download.
class CFilePlacement {
public:
    explicit CFilePlacement(UninstallScript& script) : m_script(script) {}
    CFilePlacement(const CFilePlacement&) = delete;
    CFilePlacement& operator=(const CFilePlacement&) = delete;

    static constexpr DWORD kInUseWaitMs = 10000;

    // Creates the temporary file of a download (emptied when it was there) and remembers it, unless the run is
    // sealed (then the result is empty). The handle allows deletion, so Seal() can remove the file. Temporary
    // names are opened in their extended-length form, so they may pass 259 bytes.
    unique_file BeginDownload(const std::string& tempPath);
    // Opens a download's whole temporary file for reading (a stored object, to inflate it); empty when it cannot.
    unique_file OpenDownload(const std::string& tempPath);
    // Deletes the temporary file of a download that will not be placed (or one an earlier run left) and forgets it.
    void Discard(const std::string& tempPath);

    enum class Result {
        Placed,     // in place, and its script line written
        InUse,      // the target stayed held by another program; the download is kept for another Place()
        Lasting,    // the target cannot be replaced (a folder, read-only, no rights); the download is gone
        Abandoned,  // the run was sealed or stopped meanwhile; the download is gone
    };
    // Moves the whole download over target and writes target's line, waiting for a target held by another
    // program; stopped() is asked between the tries.
    Result Place(const std::string& tempPath, const std::string& target, const std::function<bool()>& stopped);

    // Abandons every download not yet placed and ends the script; once.
    void Seal();

private:
    enum class Move { Placed, Held, Lasting, Sealed };
    Move TryMove(const std::string& tempPath, const std::string& target);

    UninstallScript& m_script;
    CCriticalSection m_cs;
    std::set<std::string> m_inFlight;   // temporary files of downloads under way or not yet placed
};
