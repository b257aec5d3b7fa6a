// The install walk: fetch list.txt, then fetch and place every file it names.
#include "engine/install_engine.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "engine/call_budget.h"
#include "engine/create_folder_path.h"
#include "engine/http_values.h"
#include "engine/list/digest_list.h"
#include "engine/list/list_files.h"
#include "engine/list/manifest_reader.h"
#include "engine/list/path_rules.h"
#include "engine/object_inflater.h"
#include "platform/handles.h"
#include "platform/system_dlls.h"
#include "platform/wide_names.h"
#include "shell/uninstall_script.h"
#include "shell/writable_folder.h"

namespace {

// Wine's WinINet is several times slower with 64 KiB reads than with 1 MiB ones; memory stays flat
// whatever the file's size. The read-ahead's fetchers share a fixed budget between them.
constexpr DWORD kChunkBytes = 1024 * 1024;
constexpr size_t kReadAheadBufferBudget = 2 * 1024 * 1024;
constexpr size_t kMinFetcherBuffer = 64 * 1024;
constexpr DWORD kManifestReadBytes = 4096;
constexpr DWORD kQuitPollMs = 100;
// How often a wait between two calls for a file looks at the pause and stop request.
constexpr DWORD kWaitPollMs = 50;

bool QueryText(HINTERNET request, DWORD info, std::string& text)
{
    char buffer[256] = {};
    DWORD size = sizeof buffer - 1;
    if (!WinInet().HttpQueryInfoA(request, info, buffer, &size, nullptr))
        return false;
    text.assign(buffer, std::min<DWORD>(size, sizeof buffer - 1));
    return true;
}

void SetIoTimeouts(HINTERNET handle, DWORD ms)
{
    WinInet().InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
    WinInet().InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &ms, sizeof ms);
}

// The announced body length: -1 without a Content-Length header (or one without a number); false for
// a negative one, which no body can meet.
bool AnnouncedLength(HINTERNET request, long long& expected)
{
    expected = -1;
    std::string lengthText;
    if (!QueryText(request, HTTP_QUERY_CONTENT_LENGTH, lengthText))
        return true;
    long long length = 0;
    if (!ParseContentLength(lengthText.c_str(), &length))
        return true;   // a header without a number: read the body to its end
    expected = length;
    return length >= 0;
}

// Spreads the waits between calls, so that files that failed together do not call again together.
unsigned Jitter()
{
    thread_local std::minstd_rand generator(::GetTickCount() ^ (::GetCurrentThreadId() << 16));
    return static_cast<unsigned>(generator() % 1000);
}

}  // namespace

std::wstring InternetErrorText(DWORD code)
{
    wchar_t text[1024] = {};
    const DWORD capacity = sizeof text / sizeof text[0];
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    ::GetModuleHandleW(L"wininet.dll"), code, 0, text, capacity, nullptr);
    if (length == 0)
        length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, capacity, nullptr);
    if (length == 0)
        return std::wstring();
    return std::wstring(text, std::min<DWORD>(length, capacity - 1));
}

void CInstallEngine::Configure(const InstallSettings& settings)
{
    m_settings = settings;
    if (m_settings.nParallel < 1)
        m_settings.nParallel = 1;
    if (m_settings.nParallel > 1) {
        // WinINet allows only a few connections to one server per process unless told otherwise.
        DWORD connections = static_cast<DWORD>(m_settings.nParallel);
        WinInet().InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &connections, sizeof connections);
        WinInet().InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &connections, sizeof connections);
    }
}

const std::string& CInstallEngine::SourceFolder(size_t source) const
{
    return source == 0 ? m_strPrefix : m_settings.mirrors[source - 1].strFolder;
}

HINTERNET CInstallEngine::OpenRequest(const std::string& object, size_t source) const
{
    const bool mirror = source > 0 && source <= m_settings.mirrors.size();
    HINTERNET request = WinInet().HttpOpenRequestA(
        mirror ? m_settings.mirrors[source - 1].hConnection : m_settings.hConnection, "GET", object.c_str(), "HTTP/1.0",
        nullptr, nullptr, mirror ? m_settings.mirrors[source - 1].dwRequestFlags : m_settings.dwRequestFlags, 1);
    if (request)
        SetIoTimeouts(request, m_settings.dwIoTimeoutMs);
    return request;
}

bool CInstallEngine::SendOnly(HINTERNET request, const std::string& headers, DWORD* error, bool* timedOut) const
{
    *error = ERROR_SUCCESS;
    *timedOut = false;
    if (request == nullptr) {
        *error = ::GetLastError();
        return false;
    }
    const DWORD started = ::GetTickCount();
    if (!WinInet().HttpSendRequestA(request, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                            nullptr, 0)) {
        *error = ::GetLastError();
        // Only the time taken tells a server that let the whole time-out pass: Wine reports such a
        // send as an aborted connection, and Windows reports a slow connect as a time-out as well.
        *timedOut = ::GetTickCount() - started >= m_settings.dwIoTimeoutMs;
        if (*timedOut)
            *error = ERROR_INTERNET_TIMEOUT;
        return false;
    }
    return true;
}

CInstallEngine::Fetch CInstallEngine::SendRequest(HINTERNET request, DWORD* error) const
{
    bool timedOut = false;
    if (!SendOnly(request, std::string(), error, &timedOut))
        return Fetch::SendFailed;
    std::string status;
    // "0" is what comes back when the server closed without answering.
    if (!QueryText(request, HTTP_QUERY_STATUS_CODE, status) || !IsWholeBodyStatus(status.c_str()))
        return Fetch::Refused;
    return Fetch::Ok;
}

int CInstallEngine::RunInstall(const std::string& strInstallDir, const std::string& strScriptPath)
{
    int result = 0;
    if (m_script.Open(strScriptPath) || m_script.IsSealed()) {
        result = InstallFromList(strInstallDir);
    } else {
        // Without its script the run could not undo what it places, and nothing is fetched for a folder
        // that takes no file: it ends before any request.
        const DWORD error = ProbeWritableFolder(strInstallDir);
        m_outcome = InstallOutcome{IsDiskFull(error) ? InstallEnd::DiskFull : InstallEnd::CannotWrite, 0};
    }
    ::DeleteFileW(WideFrom936(InstallFolderFile(strInstallDir, kListFileName)).c_str());
    m_placement.Seal();
    // A script that could not be written whole left the earlier one in place: the run did not end well,
    // whatever it placed.
    const DWORD scriptError = m_script.WriteError();
    if (scriptError != ERROR_SUCCESS && m_outcome.end != InstallEnd::CannotWrite && m_outcome.end != InstallEnd::DiskFull) {
        m_outcome = InstallOutcome{IsDiskFull(scriptError) ? InstallEnd::DiskFull : InstallEnd::CannotWrite, 0};
        result = 0;
    }
    return result;
}

int CInstallEngine::InstallFromList(const std::string& strInstallDir)
{
    m_strInstallDir = strInstallDir;
    m_strPrefix = RequestPrefix(m_settings.strObject);
    m_outcome = InstallOutcome{InstallEnd::ManifestRefused, 0};
    m_nFilesPending = 0;
    m_bSendErrorShown = false;
    m_localError = ERROR_SUCCESS;
    m_sourceOrder = std::make_unique<CSourceOrder>(m_verifier.HasKey() ? SourceCount() : 1);
    try {
        return FetchAndWalk();
    } catch (...) {
        // Out of memory (a huge list in this 32-bit process) or any other surprise: the run ends
        // unsuccessful and in order; whatever was not reached counts as not installed.
        if (m_outcome.end == InstallEnd::Stopped || m_outcome.end == InstallEnd::Complete) {
            m_outcome.end = InstallEnd::FilesFailed;
            m_outcome.failedFiles += m_nFilesPending;
        }
        return 0;
    }
}

int CInstallEngine::FetchAndWalk()
{
    // A signed list that the update server cannot give, or gives refused, is asked of each mirror in turn: it
    // is checked the same wherever it comes from. The walk installs the one release whose list it verified.
    const size_t sources = m_sourceOrder->size();
    for (size_t source = 0; source < sources; ++source) {
        if (source > 0 && m_host.QuitRequest() == kQuitStop)
            return 0;
        if (FetchList(source))
            return InstallListEntries();
    }
    return 0;
}

bool CInstallEngine::FetchList(size_t source)
{
    m_outcome = InstallOutcome{InstallEnd::ManifestRefused, 0};
    m_plan.reset();
    if (!ReadListFile(source == 0 ? m_settings.strObject : SourceFolder(source) + kListFileName, source))
        return false;
    // Nothing of the product is requested when the list is not verified; the checks set the outcome.
    if (m_verifier.HasKey() && !VerifyListBytes(source))
        return false;
    m_plan = std::make_unique<ListPlan>(m_lines, m_strPrefix, m_strInstallDir);
    return !m_verifier.HasKey() || VerifyListLines();
}

bool CInstallEngine::ReadListFile(const std::string& object, size_t source)
{
    unique_hinternet request(OpenRequest(object, source));
    DWORD error = 0;
    switch (SendRequest(request.get(), &error)) {
    case Fetch::SendFailed:
        m_outcome.end = InstallEnd::ServerLost;
        return false;
    case Fetch::Refused:
        return false;
    case Fetch::Ok:
        break;
    }
    return ReadManifest(request.get());
}

bool CInstallEngine::ReadBody(HINTERNET request, long long limit, std::vector<char>& buffer,
                              const std::function<bool(const char*, DWORD)>& feed) const
{
    long long expected = -1;
    if (!AnnouncedLength(request, expected) || expected > limit)
        return false;
    const DWORD piece = static_cast<DWORD>(buffer.size());
    long long total = 0;
    for (;;) {
        DWORD want = piece;
        if (expected >= 0)
            want = static_cast<DWORD>(std::min<long long>(want, expected - total));
        else if (limit < LLONG_MAX)
            want = static_cast<DWORD>(std::min<long long>(want, limit - total + 1));   // one byte past tells
        if (want == 0)
            break;
        DWORD got = 0;
        // After a failed read WinINet reports a fake end of data: stop at the first failure.
        if (!WinInet().InternetReadFile(request, buffer.data(), want, &got))
            return false;
        if (got == 0)
            break;
        total += got;
        if (total > limit || !feed(buffer.data(), got))
            return false;
    }
    return expected < 0 || total == expected;
}

bool CInstallEngine::ReadManifest(HINTERNET request)
{
    m_listEntries.clear();
    std::vector<ListEntry> entries;
    ManifestReader reader(entries);
    std::vector<char> buffer(kManifestReadBytes);
    m_verifier.BeginList();
    m_manifestBytes = 0;
    // A list cut short must not install: only a whole body is read as the manifest.
    if (!ReadBody(request, kMaxManifestBytes, buffer, [this, &reader](const char* bytes, DWORD size) {
            m_manifestBytes += size;
            m_verifier.FeedList(bytes, size);
            return reader.Feed(bytes, size);
        }) ||
        !reader.Finish())
        return false;
    m_listEntries.swap(entries);   // a list read again (another source, or by its digest) replaces the last
    return true;
}

int CInstallEngine::InstallListEntries()
{
    const ListPlan& plan = *m_plan;
    m_host.SetProgressRange(static_cast<int>(plan.size()));
    m_nFilesPending = static_cast<int>(plan.FileLines().size());
    const std::unique_ptr<CDownloadQueue> readAhead = StartReadAhead();
    m_outcome = InstallOutcome{InstallEnd::Stopped, 0};
    for (size_t i = 0; i < plan.size(); ++i) {
        if (!WaitBeforeLine() || !WalkLine(i, readAhead.get())) {
            EndedByLocalFailure();   // a local failure says so, whatever else ended the walk
            return 0;
        }
        m_host.StepProgress();
    }
    return FinishWalk();
}

bool CInstallEngine::WaitBeforeLine() const
{
    while (m_host.QuitRequest() == kQuitPause)
        ::Sleep(kQuitPollMs);
    return m_host.QuitRequest() != kQuitStop && m_localError.load() == ERROR_SUCCESS;
}

std::unique_ptr<CDownloadQueue> CInstallEngine::StartReadAhead()
{
    if (m_settings.nParallel <= 1)
        return nullptr;
    std::vector<size_t> lines = m_plan->FetchLines();
    if (lines.size() <= 1)
        return nullptr;
    const size_t buffer = std::max(kMinFetcherBuffer, std::min<size_t>(
                              kChunkBytes, kReadAheadBufferBudget / static_cast<size_t>(m_settings.nParallel)));
    auto queue = std::make_unique<CDownloadQueue>(
        m_host, m_settings.nParallel, buffer, std::move(lines),
        [this](size_t line) {
            return CDownloadQueue::Line{m_plan->RequestPath(line), SameFileKey(m_plan->LocalPath(line))};
        },
        [this](const std::string& path, size_t entry, std::vector<char>& bytes,
               const std::atomic<bool>& cancelled) { return KeepOrFetch(path, entry, bytes, cancelled); },
        [this](const std::string& path) { m_placement.Discard(TempPathFor(m_strInstallDir + RelativePathOf(path))); });
    if (!queue->HasFetchers())
        return nullptr;
    return queue;
}

bool CInstallEngine::WalkLine(size_t i, CDownloadQueue* readAhead)
{
    const LinePlan& line = (*m_plan)[i];
    if (line.kind == LineKind::Skipped)
        return true;
    if (line.kind == LineKind::Folder) {
        if (!CreateListedFolder(i))
            ++m_outcome.failedFiles;
        return true;
    }
    --m_nFilesPending;
    if (line.Refused()) {
        ++m_outcome.failedFiles;   // refused without a request
        return true;
    }
    switch (DownloadFile(i, readAhead)) {
    case FileEnd::Placed:
        return true;
    case FileEnd::Failed:
        ++m_outcome.failedFiles;
        return true;
    case FileEnd::Stopped:
        return false;
    case FileEnd::ServerLost:
        // The server is gone: trying every remaining line five times would take minutes and could not
        // succeed. The run ends as a stop does.
        m_outcome.end = InstallEnd::ServerLost;
        m_outcome.failedFiles += 1 + m_nFilesPending;
        return false;
    }
    return true;
}

int CInstallEngine::FinishWalk()
{
    if (EndedByLocalFailure())
        return 0;
    if (m_outcome.failedFiles > 0) {
        m_outcome.end = InstallEnd::FilesFailed;
        return 0;
    }
    // A stop confirmed while the last line was under way: no shortcuts the script would not name.
    if (m_host.QuitRequest() == kQuitStop)
        return 0;
    m_host.CreateShortcuts();
    m_outcome.end = InstallEnd::Complete;
    return 1;
}

CInstallEngine::FileEnd CInstallEngine::DownloadFile(size_t entry, CDownloadQueue* readAhead)
{
    const std::string path = m_plan->RequestPath(entry);
    // The read-ahead's token holds this file's key until the file is placed or dropped, when this returns.
    std::optional<CDownloadQueue::Taken> taken;
    if (readAhead)
        taken.emplace(readAhead->TakeNext(entry));
    CDownloadQueue::Fetched fetched = taken ? taken->fetched() : CDownloadQueue::Fetched{CDownloadQueue::Result::NotStarted, 0};
    if (fetched.result == CDownloadQueue::Result::NotStarted)
        fetched = KeepOrFetch(path, entry, WalkBuffer(), m_bNeverCancelled);
    const std::string local = m_plan->LocalPath(entry);
    if (fetched.result == CDownloadQueue::Result::Kept)
        return RecordKept(local) ? FileEnd::Placed : FileEnd::Failed;
    if (fetched.result == CDownloadQueue::Result::Ok)
        return PlaceFetched(local);
    switch (fetched.result) {
    case CDownloadQueue::Result::Ok:
    case CDownloadQueue::Result::Kept:
    case CDownloadQueue::Result::NotStarted:
        break;   // placed, kept or fetched above
    case CDownloadQueue::Result::Failed:
        // A failed send is told only now that no call is left to mend it.
        if (fetched.sendError != ERROR_SUCCESS)
            ReportSendErrorOnce(fetched.sendError);
        return FileEnd::Failed;
    case CDownloadQueue::Result::ServerLost:
        ReportSendErrorOnce(fetched.sendError);
        return FileEnd::ServerLost;
    case CDownloadQueue::Result::Abandoned:
        // A stop ended the file's calls: the host, which knows the user has asked to leave, decides
        // whether a failing send is still worth a word.
        if (fetched.sendError != ERROR_SUCCESS)
            ReportSendErrorOnce(fetched.sendError);
        break;
    }
    return FileEnd::Stopped;
}

CInstallEngine::FileEnd CInstallEngine::PlaceFetched(const std::string& local)
{
    // A target that another program holds keeps its download: while the user closes the program the walk
    // waits, the read-ahead goes on, and 重试 moves the same bytes. Nothing is fetched twice for a lock.
    const std::string temp = TempPathFor(local);
    for (;;) {
        switch (m_placement.Place(temp, local, [this] { return m_host.QuitRequest() == kQuitStop; })) {
        case CFilePlacement::Result::Placed:
            return FileEnd::Placed;
        case CFilePlacement::Result::Lasting:
            return FileEnd::Failed;
        case CFilePlacement::Result::Abandoned:
            return FileEnd::Stopped;
        case CFilePlacement::Result::InUse:
            if (m_host.AskToCloseHolders(WideFrom936(local)))
                continue;
            m_placement.Discard(temp);
            return FileEnd::Stopped;
        }
    }
}

std::vector<char>& CInstallEngine::WalkBuffer()
{
    // Only a walk that fetches itself needs it; the read-ahead's fetchers have buffers of their own.
    if (m_buffer.size() < kChunkBytes)
        m_buffer.resize(kChunkBytes);
    return m_buffer;
}

void CInstallEngine::ReportSendErrorOnce(DWORD error)
{
    if (m_bSendErrorShown)
        return;
    m_bSendErrorShown = true;
    m_host.ReportSendError(InternetErrorText(error));
}

bool CInstallEngine::CreateListedFolder(size_t entry)
{
    if ((*m_plan)[entry].Refused())
        return false;
    const std::string folder = m_plan->LocalPath(entry);
    CreateFolderPath(folder.c_str());
    const DWORD attributes = ::GetFileAttributesW(WideFrom936(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    NoteIfFolderFails(ERROR_SUCCESS, folder + "\\");
    return false;
}

// One file's download across its calls: the temporary file and what a next call can build on.
struct CInstallEngine::Download {
    size_t entry = 0;
    std::string local;
    std::string temp;                          // the bytes as they come: the file, or its gzip object beside it
    const StoredObject* stored = nullptr;      // the object the file is fetched as (a format 3 list)
    size_t source = 0;                         // where the next call goes
    unique_file file;                          // open while the temporary file holds kept bytes
    long long kept = 0;                        // bytes in the temporary file, all of one version
    long long length = -1;                     // that version's length as its first answer gave it
    std::string validator;                     // that answer's ETag or Last-Modified, for If-Range
    std::unique_ptr<CDownloadDigest> digest;   // the hash of the kept bytes, carried over to the rest

    // Only bytes of a version the server can name again, of a known length, are worth a range request.
    bool Resumable() const { return kept > 0 && length > kept && !validator.empty(); }
};

CDownloadQueue::Fetched CInstallEngine::FetchFile(const std::string& requestPath, size_t entry,
                                                  std::vector<char>& buffer, const std::atomic<bool>& cancelled)
{
    Download download;
    download.entry = entry;
    download.local = m_strInstallDir + RelativePathOf(requestPath);
    download.stored = m_verifier.ObjectOf(entry);
    const bool gzip = download.stored && download.stored->coding == ObjectCoding::Gzip;
    // A gzip object is fetched beside the file's temporary file and inflated into it once whole: a broken object
    // resumes with a range request, as any file does.
    download.temp = gzip ? ObjectTempPathFor(download.local) : TempPathFor(download.local);
    const bool underPrefix = requestPath.compare(0, m_strPrefix.size(), m_strPrefix) == 0;
    const std::string linePath = underPrefix ? RequestObject(m_strPrefix, requestPath.substr(m_strPrefix.size()))
                                             : RequestObject(std::string(), requestPath);
    // An object, named by its content, is the same on every source; a file by its path is the update server's.
    const size_t sources = download.stored ? m_sourceOrder->size() : 1;
    download.source = download.stored ? m_sourceOrder->First() : 0;

    CallBudget budget(static_cast<int>(sources));
    int sendFailures = 0;
    size_t lostSources = 0;   // sources that let a whole time-out pass
    size_t movedOn = 0;       // sources left in a row, each after a call that failed there
    CDownloadQueue::Fetched fetched{CDownloadQueue::Result::Failed, ERROR_SUCCESS};
    for (;;) {
        // The next source is asked at once, until every source has failed once in a row.
        const unsigned pause = movedOn % sources != 0 ? 0 : budget.PauseBeforeNextMs(Jitter());
        if (!WaitBeforeCall(pause, cancelled)) {
            fetched.result = CDownloadQueue::Result::Abandoned;
            break;
        }
        DWORD sendError = ERROR_SUCCESS;
        bool timedOut = false;
        const std::string object =
            download.stored ? SourceFolder(download.source) + ObjectPath(download.stored->digest) : linePath;
        CallEnd end = CallOnce(object, download, buffer, cancelled, &sendError, &timedOut);
        if (end == CallEnd::Whole && gzip)
            end = InflateObject(download, buffer, cancelled);
        if (end == CallEnd::Whole)
            return CDownloadQueue::Fetched{CDownloadQueue::Result::Ok, ERROR_SUCCESS};
        if (end == CallEnd::Cancelled) {
            fetched.result = CDownloadQueue::Result::Abandoned;
            break;
        }
        budget.Record(download.kept);
        if (end == CallEnd::SendFailed) {
            ++sendFailures;
            fetched.sendError = sendError;
            // A server that let the whole time-out pass would cost that time again on every call: the file
            // moves on to the next source, and the run ends when none is left.
            if (timedOut && ++lostSources >= sources) {
                fetched.result = CDownloadQueue::Result::ServerLost;
                break;
            }
        }
        if ((end == CallEnd::SendFailed || end == CallEnd::Refused) && sources > 1) {
            m_sourceOrder->Failed(download.source);
            download.source = m_sourceOrder->Next(download.source);
            ++movedOn;
        } else {
            movedOn = 0;   // a broken body resumes where it came from, after the pause
        }
        if (!budget.MayCallAgain()) {
            if (sendFailures == budget.Calls())
                fetched.result = CDownloadQueue::Result::ServerLost;
            break;
        }
    }
    // Also a temporary file left by an earlier run that was killed mid-download goes.
    download.file.reset();
    m_placement.Discard(download.temp);
    if (gzip)
        m_placement.Discard(TempPathFor(download.local));
    return fetched;
}

CInstallEngine::CallEnd CInstallEngine::InflateObject(Download& download, std::vector<char>& buffer,
                                                      const std::atomic<bool>& cancelled)
{
    const std::string fileTemp = TempPathFor(download.local);
    const long long size = m_verifier.SizeOf(download.entry);
    unique_file object = m_placement.OpenDownload(download.temp);
    unique_file file = object ? m_placement.BeginDownload(fileTemp) : unique_file();
    if (!object || !file) {
        const DWORD error = ::GetLastError();
        ForgetKept(download);
        if (!m_script.IsSealed())
            NoteIfFolderFails(error, download.local);
        return CallEnd::Broken;
    }
    CDownloadDigest digest(m_verifier, m_verifier.DigestOf(download.entry));
    CObjectInflater inflater(size);
    CObjectInflater::Step step = CObjectInflater::Step::More;
    bool stopped = false;
    for (;;) {
        if (IsCancelled(cancelled)) {
            stopped = true;
            break;
        }
        DWORD got = 0;
        if (!::ReadFile(object.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0)
            break;
        step = inflater.Feed(buffer.data(), got, [&](const char* bytes, size_t n) {
            DWORD written = 0;
            const BOOL wrote = ::WriteFile(file.get(), bytes, static_cast<DWORD>(n), &written, nullptr);
            if (!wrote || written != n) {
                NoteLocalFailure(wrote ? ERROR_DISK_FULL : ::GetLastError());
                return false;
            }
            digest.Feed(bytes, static_cast<DWORD>(n));
            return true;
        });
        if (step != CObjectInflater::Step::More)
            break;
    }
    object.reset();
    file.reset();
    ForgetKept(download);   // the object has given what it holds
    if (!stopped && step == CObjectInflater::Step::End && inflater.Produced() == size && digest.Matches())
        return CallEnd::Whole;
    m_placement.Discard(fileTemp);
    return stopped ? CallEnd::Cancelled : CallEnd::Refused;
}

CInstallEngine::CallEnd CInstallEngine::CallOnce(const std::string& object, Download& download,
                                                 std::vector<char>& buffer, const std::atomic<bool>& cancelled,
                                                 DWORD* sendError, bool* timedOut)
{
    unique_hinternet request(OpenRequest(object, download.source));
    const bool resuming = download.Resumable();
    const std::string headers = resuming ? RangeRequestHeaders(download.kept, download.validator) : std::string();
    if (!SendOnly(request.get(), headers, sendError, timedOut))
        return CallEnd::SendFailed;
    std::string status;
    std::string range;
    QueryText(request.get(), HTTP_QUERY_STATUS_CODE, status);
    RangeAnswer answer = RangeAnswer::Unusable;
    if (resuming) {
        QueryText(request.get(), HTTP_QUERY_CONTENT_RANGE, range);
        answer = JudgeRangeAnswer(status.c_str(), range.c_str(), download.kept, download.length);
    } else if (IsWholeBodyStatus(status.c_str())) {
        answer = RangeAnswer::Restart;
    }
    if (answer == RangeAnswer::Unusable) {
        ForgetKept(download);
        // An error status is the source's answer for this file; another unusable range is only this call's.
        return ParseDecimalPrefix(status.c_str()) >= 400 ? CallEnd::Refused : CallEnd::Broken;
    }
    if (answer == RangeAnswer::Restart && !StartOver(request.get(), download))
        return CallEnd::Broken;
    // A signed file's (or object's) size is known: a body that announces another length, or runs past it, is
    // not the file, and no more than that size is ever written.
    long long limit = LLONG_MAX;
    if (m_verifier.HasKey()) {
        const long long size = download.stored ? download.stored->size : m_verifier.SizeOf(download.entry);
        limit = std::max(0LL, size) - download.kept;
        long long announced = -1;
        if (limit < 0 || !AnnouncedLength(request.get(), announced) || (announced >= 0 && announced != limit)) {
            ForgetKept(download);
            return CallEnd::Refused;
        }
    }

    bool stopped = false;
    bool writeFailed = false;
    const bool whole = ReadBody(request.get(), limit, buffer, [&](const char* bytes, DWORD size) {
        // Looked at between reads, so that a stop or the end of the run ends a long body soon.
        if (IsCancelled(cancelled)) {
            stopped = true;
            return false;
        }
        DWORD written = 0;
        const BOOL wrote = ::WriteFile(download.file.get(), bytes, size, &written, nullptr);
        if (!wrote || written != size) {
            // Disk full (a short write has no room for the rest), a volume or share gone: no other file fares
            // better.
            NoteLocalFailure(wrote ? ERROR_DISK_FULL : ::GetLastError());
            writeFailed = true;
            return false;
        }
        download.kept += size;
        download.digest->Feed(bytes, size);
        return true;
    });
    request.reset();
    if (stopped)
        return CallEnd::Cancelled;
    if (whole && !writeFailed && (download.length < 0 || download.kept == download.length)) {
        download.file.reset();
        if (download.digest->Matches())
            return CallEnd::Whole;
        ForgetKept(download);   // not the publisher's bytes: nothing of them is built on
        return CallEnd::Refused;
    }
    if (writeFailed || !download.Resumable())
        ForgetKept(download);
    return CallEnd::Broken;
}

bool CInstallEngine::StartOver(HINTERNET request, Download& download)
{
    long long length = -1;
    AnnouncedLength(request, length);   // a negative one fails the body's read
    std::string etag;
    std::string lastModified;
    QueryText(request, HTTP_QUERY_ETAG, etag);
    QueryText(request, HTTP_QUERY_LAST_MODIFIED, lastModified);

    download.file.reset();
    download.kept = 0;
    download.length = length;
    download.validator = IfRangeValidator(etag, lastModified);
    download.digest = std::make_unique<CDownloadDigest>(
        m_verifier, download.stored ? &download.stored->digest : m_verifier.DigestOf(download.entry));
    CreateFolderPath(download.local.c_str());
    download.file = m_placement.BeginDownload(download.temp);   // created anew, or emptied
    if (!download.file) {
        const DWORD error = ::GetLastError();
        if (!m_script.IsSealed())
            NoteIfFolderFails(error, download.local);
        return false;
    }
    return true;
}

void CInstallEngine::ForgetKept(Download& download)
{
    download.file.reset();
    m_placement.Discard(download.temp);
    download.kept = 0;
    download.length = -1;
    download.validator.clear();
}

bool CInstallEngine::WaitBeforeCall(unsigned ms, const std::atomic<bool>& cancelled) const
{
    const DWORD started = ::GetTickCount();
    bool paused = false;
    for (;;) {
        if (IsCancelled(cancelled))
            return false;
        if (m_host.QuitRequest() == kQuitPause) {
            paused = true;   // no call starts while paused; once it ends, the call goes at once
        } else {
            const DWORD waited = ::GetTickCount() - started;
            if (paused || waited >= ms)
                return true;
            ::Sleep(std::min<DWORD>(kWaitPollMs, ms - waited));
            continue;
        }
        ::Sleep(kWaitPollMs);
    }
}
