// qelmora-publish: writes a product folder's list.txt (and, with a key, its signed digests and the server's store
// of its files), or refuses; --prune removes what no list in use names from a store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/list/list_audit.h"
#include "engine/list/list_files.h"
#include "engine/list/list_header.h"
#include "engine/list/list_plan.h"
#include "engine/list/signed_list.h"
#include "publisher/crypto.h"
#include "publisher/file_object.h"
#include "publisher/served_files.h"
#include "publisher/gbk_names.h"
#include "publisher/object_store.h"
#include "publisher/owners.h"
#include "publisher/product_tree.h"
#include "publisher/prune.h"
#include "publisher/release_records.h"

namespace {

// The folder the default build's manifest stands in: the lines' request paths start with it.
const char kManifestFolder[] = "/Lineinstall_qmra/";

constexpr long long kDefaultLifeSeconds = 30LL * 24 * 3600;
// A list signed for longer than this is worth a warning.
constexpr long long kLongLifeSeconds = 90LL * 24 * 3600;

constexpr long long kDefaultKeepDays = 7;

struct Options {
    std::string strProductDir;
    std::string strKeyPath;
    std::string strServerDir;
    std::string strVersion;   // empty: the publishing time
    std::string strExpires;   // empty: 30 days from now
    int nFormat = 0;          // 0: 3 with a key
    std::string strPruneDir;
    long long nKeepDays = -1; // -1: not given
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key" && i + 1 < argc) {
            options.strKeyPath = argv[++i];
        } else if (arg == "--server-dir" && i + 1 < argc) {
            options.strServerDir = argv[++i];
        } else if (arg == "--version" && i + 1 < argc) {
            options.strVersion = argv[++i];
        } else if (arg == "--expires" && i + 1 < argc) {
            options.strExpires = argv[++i];
        } else if (arg == "--format" && i + 1 < argc) {
            const std::string format = argv[++i];
            if (format != "2" && format != "3")
                return false;
            options.nFormat = format[0] - '0';
        } else if (arg == "--prune" && i + 1 < argc) {
            options.strPruneDir = argv[++i];
        } else if (arg == "--keep-days" && i + 1 < argc) {
            long long days = 0;
            if (!ParseFileSize(argv[i + 1], std::strlen(argv[i + 1]), days) || days > 100000)
                return false;
            options.nKeepDays = days;
            ++i;
        } else if (!arg.empty() && arg[0] != '-' && options.strProductDir.empty()) {
            options.strProductDir = arg;
        } else {
            return false;
        }
    }
    if (!options.strPruneDir.empty())
        return options.strProductDir.empty() && options.strKeyPath.empty() && options.strServerDir.empty() &&
               options.strVersion.empty() && options.strExpires.empty() && options.nFormat == 0;
    // A format is a signed list's; a list without a key has none.
    return !options.strProductDir.empty() && options.nKeepDays < 0 && (options.nFormat == 0 || !options.strKeyPath.empty());
}

// --expires: "30d" or "12h" from now, or a time such as "2027-01-31T00:00:00Z"; false for anything else.
bool ParseExpiry(const std::string& text, long long now, long long& expires)
{
    if (ParseUtcTime(text, expires))
        return true;
    if (text.size() < 2 || text.size() > 7 || (text.back() != 'd' && text.back() != 'h'))
        return false;
    long long count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        count = count * 10 + (text[i] - '0');
    }
    expires = now + count * (text.back() == 'd' ? 86400 : 3600);
    return true;
}

// The header's version and expiry from the options; false (and why on stderr) when they are not usable.
bool HeaderTimes(const Options& options, long long now, ListHeader& header)
{
    header.version = now;
    if (!options.strVersion.empty() && !ParseListVersion(options.strVersion, header.version)) {
        std::fprintf(stderr, "qelmora-publish: --version %s: a decimal from 1 to 9223372036854775807\n",
                     options.strVersion.c_str());
        return false;
    }
    header.expires = now + kDefaultLifeSeconds;
    if (!options.strExpires.empty() && !ParseExpiry(options.strExpires, now, header.expires)) {
        std::fprintf(stderr, "qelmora-publish: --expires %s: 30d, 12h or a time such as 2027-01-31T00:00:00Z\n",
                     options.strExpires.c_str());
        return false;
    }
    if (header.expires <= now) {
        std::fprintf(stderr, "qelmora-publish: --expires %s: %s is not in the future\n", options.strExpires.c_str(),
                     FormatUtcTime(header.expires).c_str());
        return false;
    }
    // Until then anyone on the way may replay this list with its files, after a newer one was published.
    if (header.expires - now > kLongLifeSeconds)
        std::printf("warning: --expires %s: the list holds until %s, more than %lld days ahead; an old list can be "
                    "replayed until it expires\n", options.strExpires.c_str(), FormatUtcTime(header.expires).c_str(),
                    kLongLifeSeconds / 86400);
    return true;
}

std::string JoinForDisplay(const std::vector<std::string>& components)
{
    std::string path;
    for (const std::string& part : components)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

// A product file as a list line: its names in code page 936 joined by '\'.
struct ListedFile {
    std::string strLine;
    std::vector<std::string> components;   // its UTF-8 names below the product folder
    std::string strShown;
    Sha256Digest digest{};                 // once read
    long long size = 0;
    StoredObject object;                   // format 3, once read
};

// The lines of the tree's files, sorted by their bytes; one report line per file that has none.
std::vector<ListedFile> ListFiles(const ProductTree& tree, int& problems)
{
    std::vector<ListedFile> listed;
    for (const ProductFile& file : tree.files) {
        ListedFile item;
        item.components = file.components;
        item.strShown = JoinForDisplay(file.components);
        bool ok = true;
        for (const std::string& part : file.components) {
            std::string name;
            if (part.find('\\') != std::string::npos) {
                std::printf("refused: %s: a '\\' in a name would be read as a folder separator\n", item.strShown.c_str());
                ok = false;
            } else if (!Utf8ToCp936(part, name)) {
                std::printf("refused: %s: the name has no code page 936 (GBK) form\n", item.strShown.c_str());
                ok = false;
            }
            if (!ok)
                break;
            item.strLine += (item.strLine.empty() ? "" : "\\") + name;
        }
        if (ok)
            listed.push_back(std::move(item));
        else
            ++problems;
    }
    std::sort(listed.begin(), listed.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.strLine < b.strLine; });
    return listed;
}

// One report line per file the installer would not fetch and place into the default folder: the installer's
// own reading of the list, as it will read it from the server.
int AuditLines(const std::vector<ListedFile>& listed)
{
    std::vector<ListEntry> entries(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        entries[i].nLine = static_cast<int>(i);
        entries[i].strText = listed[i].strLine;
    }
    const EntryLines lines(entries);
    const ListPlan plan(lines, kManifestFolder, kDefaultInstallDir936);
    int problems = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        const char* shown = listed[i].strShown.c_str();
        if (plan[i].kind == LineKind::Skipped) {
            std::printf("refused: %s: no \".\" in its path after the first character, so the installer never fetches it\n", shown);
            ++problems;
        } else if (plan[i].kind == LineKind::Folder) {
            std::printf("refused: %s: the installer would read it as a folder\n", shown);
            ++problems;
        } else if (plan[i].Refused()) {
            std::printf("refused: %s: %s\n", shown, PathVerdictReason(plan[i].verdict));
            ++problems;
        } else if (plan.LocalBytes(i) > kRoomyPathBytes) {
            std::printf("warning: %s: %zu bytes as \"%s...\"; an install folder longer than the default may not hold it\n",
                        shown, plan.LocalBytes(i), kDefaultInstallDir936);
        }
    }
    for (const auto& same : plan.SameFiles()) {
        std::printf("refused: %s: the same file on Windows as %s (names differ only in case)\n",
                    listed[same.second].strShown.c_str(), listed[same.first].strShown.c_str());
        ++problems;
    }
    return problems;
}

// Writes bytes to a new file of its own in dir and returns its path: mkstemp creates it exclusively
// (O_CREAT | O_EXCL), so a symbolic link of any name in the folder is never written through. Empty, and
// why in error, on failure.
std::string WriteNewFile(const std::string& dir, const std::string& name, const std::string& bytes, std::string& error)
{
    std::string path = dir + "/" + name + ".new-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return std::string();
    }
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fchmod(fd, ServedFileMode()) == 0;
    if (!ok)
        error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(path.c_str());
        return std::string();
    }
    return path;
}

// Every output is written under a new name of its own first and renamed over its place only when all are
// complete. rename replaces a link of the output's name itself, never what it points to.
bool WriteOutputs(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& outputs)
{
    std::vector<std::string> written;
    std::string error;
    for (const auto& output : outputs) {
        const std::string temp = WriteNewFile(dir, output.first, output.second, error);
        if (temp.empty()) {
            std::fprintf(stderr, "qelmora-publish: cannot write %s/%s: %s\n", dir.c_str(), output.first.c_str(),
                         error.c_str());
            for (const std::string& path : written)
                ::unlink(path.c_str());
            return false;
        }
        written.push_back(temp);
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (std::rename(written[i].c_str(), (dir + "/" + outputs[i].first).c_str()) != 0) {
            std::fprintf(stderr, "qelmora-publish: cannot rename %s: %s\n", outputs[i].first.c_str(), std::strerror(errno));
            for (size_t j = i; j < written.size(); ++j)
                ::unlink(written[j].c_str());
            return false;
        }
    }
    return true;
}

// A Linux web server finds a file by the bytes of its request path, and the installer asks for code page
// 936 names with '/' between folders: the copy holds every file under exactly that name. The folder must be
// new or empty.
bool PrepareServerDir(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) {
        std::fprintf(stderr, "qelmora-publish: %s is not empty; name a new or empty folder\n", dir.c_str());
        return false;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "qelmora-publish: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// The server copy's file for a line, created new (never through a link of its name).
unique_fd CreateServerFile(const std::string& dir, const std::string& line, std::string& error)
{
    namespace fs = std::filesystem;
    std::string name = line;
    for (size_t sep = FindFirstChar936(name, "\\"); sep != std::string::npos; sep = FindFirstChar936(name, "\\", sep + 1))
        name[sep] = '/';
    const fs::path target = fs::path(dir) / name;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return unique_fd();
    }
    unique_fd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ServedFileMode()));
    if (!file)
        error = std::strerror(errno);
    return file;
}

// Opens every listed file once (OpenProductFile) and takes from that one handle its size and, when asked, its
// SHA-256 and its copy in the server folder. False, and why on stderr, at the first file that cannot be read
// or copied.
bool ReadListedFiles(const std::string& productDir, const std::string& serverDir, bool hash,
                     std::vector<ListedFile>& listed)
{
    std::vector<char> buffer(1 << 20);
    for (ListedFile& file : listed) {
        std::string error;
        const unique_fd in = OpenProductFile(productDir, file.components, error);
        unique_fd copy;
        if (in && !serverDir.empty())
            copy = CreateServerFile(serverDir, file.strLine, error);
        if (!in || (!serverDir.empty() && !copy)) {
            std::fprintf(stderr, "qelmora-publish: %s: %s\n", file.strShown.c_str(), error.c_str());
            return false;
        }
        struct stat status {};
        if (!hash && !copy) {
            // Only the size is wanted: the bytes are not read.
            if (::fstat(in.get(), &status) != 0) {
                std::fprintf(stderr, "qelmora-publish: %s: %s\n", file.strShown.c_str(), std::strerror(errno));
                return false;
            }
            file.size = static_cast<long long>(status.st_size);
            continue;
        }
        Sha256Stream digest;
        file.size = 0;
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || (copy && got > 0 && !WriteAll(copy.get(), buffer.data(), static_cast<size_t>(got)))) {
                std::fprintf(stderr, "qelmora-publish: %s: %s\n", file.strShown.c_str(), std::strerror(errno));
                return false;
            }
            if (got == 0)
                break;
            digest.Update(buffer.data(), static_cast<size_t>(got));
            file.size += got;
        }
        file.digest = digest.Final();
        if (copy && ::close(copy.release()) != 0) {
            std::fprintf(stderr, "qelmora-publish: %s: %s\n", file.strShown.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

// list.txt and, with a key, list.sha256 and its signature: the outputs, name and bytes.
bool MakeOutputs(const std::vector<ListedFile>& listed, EVP_PKEY* key, ListHeader& header,
                 std::vector<std::pair<std::string, std::string>>& outputs)
{
    std::string list;
    for (const ListedFile& file : listed)
        list += file.strLine + "\r\n";
    outputs = {{kListFileName, list}};
    if (!key)
        return true;
    header.listDigest = Sha256Of(list);
    std::string digests = ListHeaderText(header);
    for (const ListedFile& file : listed)
        digests += DigestFileLine(file.digest, file.size, file.strLine);
    std::string signature;
    if (!SignSha256(key, digests, signature)) {
        std::fprintf(stderr, "qelmora-publish: signing list.sha256 failed\n");
        return false;
    }
    outputs.emplace_back(kDigestListName, digests);
    outputs.emplace_back(kSignatureName, signature);
    return true;
}

// One line of a format 3 list.sha256: the file's digest and size, its object's digest, size and coding, the line.
std::string ObjectFileLine(const ListedFile& file)
{
    return LowerHex(file.digest) + "  " + std::to_string(file.size) + "  " + LowerHex(file.object.digest) + "  " +
           std::to_string(file.object.size) + (file.object.coding == ObjectCoding::Gzip ? "  gzip  " : "  raw  ") +
           file.strLine + "\n";
}

void RemoveStaleSignature(const std::string& dir, const char* shownDir)
{
    // Format 3 carries its signature inline: a list.sha256.sig beside it is an earlier list's.
    if (std::remove((dir + "/" + kSignatureName).c_str()) == 0)
        std::printf("removed: %s%s: it belonged to an earlier list\n", shownDir, kSignatureName);
}

// Format 3: every file opened once and read from that one handle into its object, stored in the server folder
// when one is named (else only measured, for the list); then list.txt's own object, the release record, and
// list.txt and list.sha256 last, so that no list is ever live before everything it names.
int PublishObjects(const Options& options, EVP_PKEY* key, long long now, ListHeader& header,
                   std::vector<ListedFile>& listed)
{
    const std::string& dir = options.strServerDir;
    const bool storing = !dir.empty();
    std::string error;
    unique_fd lock;
    ObjectStore store;
    if (storing && (!(lock = LockStore(dir, true, error)) || !store.Open(dir, error))) {
        std::fprintf(stderr, "qelmora-publish: %s: %s\n", dir.c_str(), error.c_str());
        return 2;
    }
    // A record is a release's for as long as it is kept: one of the same second and version is never replaced.
    const std::string record = ReleaseRecordName(now, header.version);
    struct stat status {};
    if (storing && ::lstat((dir + "/" + kReleasesFolder + "/" + record).c_str(), &status) == 0) {
        std::fprintf(stderr, "qelmora-publish: %s/%s/%s: a list of this version was published this second; publish "
                     "again\n", dir.c_str(), kReleasesFolder, record.c_str());
        return 2;
    }
    size_t fresh = 0, already = 0;
    long long fileBytes = 0, objectBytes = 0, freshBytes = 0;
    std::string list;
    for (ListedFile& file : listed) {
        const unique_fd in = OpenProductFile(options.strProductDir, file.components, error);
        EncodedFile encoded;
        bool isNew = false;
        if (!in || !(storing ? store.PutFile(in.get(), encoded, isNew, error) : EncodeFile(in.get(), -1, encoded, error))) {
            std::fprintf(stderr, "qelmora-publish: %s: %s\n", file.strShown.c_str(), error.c_str());
            return 2;
        }
        file.digest = encoded.fileDigest;
        file.size = encoded.fileSize;
        file.object = encoded.Object();
        fileBytes += file.size;
        objectBytes += file.object.size;
        ++(isNew ? fresh : already);
        freshBytes += isNew ? file.object.size : 0;
        list += file.strLine + "\r\n";
    }
    header.format = 3;
    header.listDigest = Sha256Of(list);
    std::string digests = ListHeaderText(header);
    for (const ListedFile& file : listed)
        digests += ObjectFileLine(file);
    std::string signature;
    if (!SignSha256(key, digests, signature)) {
        std::fprintf(stderr, "qelmora-publish: signing list.sha256 failed\n");
        return 2;
    }
    digests += SignatureLine(signature);
    const std::vector<std::pair<std::string, std::string>> outputs{{kListFileName, list}, {kDigestListName, digests}};

    bool listIsNew = false;
    if (storing && (!store.PutBytes(list, listIsNew, error) || !store.Sync(error) ||
                    !MakeRealFolder(dir, kReleasesFolder, error))) {
        std::fprintf(stderr, "qelmora-publish: %s: %s\n", dir.c_str(), error.c_str());
        return 2;
    }
    if ((storing && !WriteOutputs(dir + "/" + kReleasesFolder, {{record, digests}})) ||
        !WriteOutputs(options.strProductDir, outputs))
        return 2;
    RemoveStaleSignature(options.strProductDir, "");
    if (storing) {
        if (!WriteOutputs(dir, outputs))
            return 2;
        RemoveStaleSignature(dir, (dir + "/").c_str());
    }
    const double ratio = fileBytes > 0 ? 100.0 * static_cast<double>(objectBytes) / static_cast<double>(fileBytes) : 100.0;
    if (storing)
        std::printf("objects: %zu files, %lld bytes as %lld bytes of objects (%.1f%%); %zu new (%lld bytes), %zu "
                    "already stored; store %s\n", listed.size(), fileBytes, objectBytes, ratio, fresh, freshBytes,
                    already, dir.c_str());
    else
        std::printf("objects: %zu files, %lld bytes as %lld bytes of objects (%.1f%%); none stored (no --server-dir)\n",
                    listed.size(), fileBytes, objectBytes, ratio);
    std::printf("list.txt: %zu files, %lld bytes; list.sha256 signed (format 3, signature inline)\n", listed.size(),
                fileBytes);
    std::printf("list.sha256: version %lld, expires %s; publish again before then\n", header.version,
                FormatUtcTime(header.expires).c_str());
    return 0;
}

// Every product file as a line: 0 when all have one, else the exit code, 1 with one report line for each
// file that has none, 2 when the folder cannot be read.
int ListProduct(const std::string& productDir, std::vector<ListedFile>& listed)
{
    ProductTree tree;
    std::string error;
    if (!ReadProductTree(productDir, tree, error)) {
        std::fprintf(stderr, "qelmora-publish: %s: %s\n", productDir.c_str(), error.c_str());
        return 2;
    }
    for (const std::string& link : tree.links)
        std::printf("skipped: %s: a symbolic link\n", link.c_str());
    for (const std::string& folder : tree.emptyFolders)
        std::printf("skipped: %s/: an empty folder\n", folder.c_str());
    for (const std::string& other : tree.others)
        std::printf("skipped: %s: not a regular file\n", other.c_str());

    int problems = 0;
    listed = ListFiles(tree, problems);
    problems += AuditLines(listed);
    if (listed.empty() && problems == 0) {
        std::printf("refused: %s: no files to list\n", productDir.c_str());
        ++problems;
    }
    if (problems == 0)
        return 0;
    std::printf("%d problem%s; nothing written\n", problems, problems == 1 ? "" : "s");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: qelmora-publish PRODUCT_DIR [--key PRIVATE.pem [--format 3|2] [--version N] [--expires "
                     "30d|12h|YYYY-MM-DDTHH:MM:SSZ]] [--server-dir DIR]\n"
                     "       qelmora-publish --prune DIR [--keep-days N (%lld)]\n"
                     "  format 3 (with a key, the default): DIR is the server's store, objects/ and releases/, kept "
                     "from release to release\n"
                     "  format 2 (and without a key): DIR is a new or empty folder for a plain copy of the product\n",
                     kDefaultKeepDays);
        return 2;
    }
    const long long now = static_cast<long long>(std::time(nullptr));
    if (!options.strPruneDir.empty())
        return PruneStore(options.strPruneDir, (options.nKeepDays < 0 ? kDefaultKeepDays : options.nKeepDays) * 86400,
                          now);
    ListHeader header;
    if (!HeaderTimes(options, now, header))
        return 2;
    std::string error;
    unique_evp_pkey key;
    if (!options.strKeyPath.empty() && !(key = LoadPrivateKey(options.strKeyPath, error))) {
        std::fprintf(stderr, "qelmora-publish: %s: %s\n", options.strKeyPath.c_str(), error.c_str());
        return 2;
    }
    std::vector<ListedFile> listed;
    if (const int refused = ListProduct(options.strProductDir, listed))
        return refused;
    if (key && options.nFormat != 2)
        return PublishObjects(options, key.get(), now, header, listed);

    std::vector<std::pair<std::string, std::string>> outputs;
    if ((!options.strServerDir.empty() && !PrepareServerDir(options.strServerDir)) ||
        !ReadListedFiles(options.strProductDir, options.strServerDir, static_cast<bool>(key), listed) ||
        !MakeOutputs(listed, key.get(), header, outputs) || !WriteOutputs(options.strProductDir, outputs))
        return 2;
    if (!key) {
        // Digests of an earlier list would not match this one: a build with a key would refuse the install.
        for (const char* stale : {kDigestListName, kSignatureName})
            if (std::remove((options.strProductDir + "/" + stale).c_str()) == 0)
                std::printf("removed: %s: it belonged to an earlier list\n", stale);
    }
    if (!options.strServerDir.empty()) {
        if (!WriteOutputs(options.strServerDir, outputs))
            return 2;
        std::printf("server copy: %s\n", options.strServerDir.c_str());
    }
    long long bytes = 0;
    for (const ListedFile& file : listed)
        bytes += file.size;
    std::printf("list.txt: %zu files, %lld bytes%s\n", listed.size(), bytes,
                key ? "; list.sha256 and list.sha256.sig signed" : "");
    if (key)
        std::printf("list.sha256: version %lld, expires %s; publish again before then\n", header.version,
                    FormatUtcTime(header.expires).c_str());
    return 0;
}
