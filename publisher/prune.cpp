// qelmora-publish --prune: removes from a store the objects that no list still in use names, and old records.
#include "publisher/prune.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/list/list_files.h"
#include "engine/list/list_header.h"
#include "publisher/object_store.h"
#include "publisher/release_records.h"

namespace {

void CloseFolder(DIR* folder) { ::closedir(folder); }
using unique_dir = std::unique_ptr<DIR, FreeTraits<DIR, CloseFolder>>;

// A folder below at, never through a symbolic link; empty with errno ENOENT when it is not there.
unique_fd OpenFolderAt(int at, const char* name)
{
    return unique_fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in the folder open on fd (which it takes over), "." and ".." left out.
bool FolderNames(unique_fd fd, std::vector<std::string>& names)
{
    unique_dir folder(::fdopendir(fd.get()));
    if (!folder)
        return false;
    fd.release();
    errno = 0;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    return errno == 0;
}

// A list file's bytes, read without following a link; false and why in error.
bool ReadListFile(int at, const std::string& name, std::string& bytes, std::string& error)
{
    const unique_fd fd(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const size_t limit = DigestListLimit(kMaxManifestBytes, kMaxManifestLines);
    if (!S_ISREG(status.st_mode) || static_cast<unsigned long long>(status.st_size) > limit) {
        error = S_ISREG(status.st_mode) ? "larger than any list" : "not a regular file";
        return false;
    }
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? std::strerror(errno) : "it shrank while it was read";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// The list in bytes adds its objects to keep; false (and why on stderr) when it is no format 3 list.
bool KeepListed(const std::string& shown, const std::string& bytes, std::set<Sha256Digest>& keep)
{
    std::vector<Sha256Digest> objects;
    if (!ListedObjects(bytes, objects)) {
        std::fprintf(stderr, "qelmora-publish: %s: not a list.sha256 in format 3; nothing removed\n", shown.c_str());
        return false;
    }
    keep.insert(objects.begin(), objects.end());
    return true;
}

struct Doomed {
    std::string shown;   // below the store
    int at;              // the folder it is in
    std::string name;
    long long bytes;
};

}  // namespace

int PruneStore(const std::string& dir, long long keepSeconds, long long now)
{
    std::string error;
    const unique_fd store = LockStore(dir, false, error);
    if (!store) {
        std::fprintf(stderr, "qelmora-publish: %s: %s\n", dir.c_str(), error.c_str());
        return 2;
    }
    std::string current;
    std::set<Sha256Digest> keep;
    if (!ReadListFile(store.get(), kDigestListName, current, error)) {
        std::fprintf(stderr, "qelmora-publish: %s/%s: %s; nothing removed\n", dir.c_str(), kDigestListName,
                     error.c_str());
        return 2;
    }
    if (!KeepListed(kDigestListName, current, keep))
        return 2;

    // Every record is read before anything is removed.
    std::vector<Doomed> doomed;
    unique_fd releases = OpenFolderAt(store.get(), kReleasesFolder);
    std::vector<std::string> names;
    if (!releases && errno != ENOENT) {
        std::fprintf(stderr, "qelmora-publish: %s/%s: %s; nothing removed\n", dir.c_str(), kReleasesFolder,
                     std::strerror(errno));
        return 2;
    }
    const int releasesFd = releases.get();
    if (releases && !FolderNames(unique_fd(::dup(releasesFd)), names)) {
        std::fprintf(stderr, "qelmora-publish: %s/%s: %s; nothing removed\n", dir.c_str(), kReleasesFolder,
                     std::strerror(errno));
        return 2;
    }
    for (const std::string& name : names) {
        long long published = 0;
        if (!ParseReleaseRecordName(name, published))
            continue;   // not a record: a publish's temporary file, or the publisher's own
        const std::string shown = std::string(kReleasesFolder) + "/" + name;
        std::string bytes;
        if (!ReadListFile(releasesFd, name, bytes, error)) {
            std::fprintf(stderr, "qelmora-publish: %s: %s; nothing removed\n", shown.c_str(), error.c_str());
            return 2;
        }
        if (now - published <= keepSeconds) {
            if (!KeepListed(shown, bytes, keep))
                return 2;
        } else if (bytes != current) {
            // Read all the same: a record that is no list stops the prune, as it would when recent.
            std::set<Sha256Digest> unused;
            if (!KeepListed(shown, bytes, unused))
                return 2;
            doomed.push_back({shown, releasesFd, name, static_cast<long long>(bytes.size())});
        }
    }

    // Only names of an object's form, regular files, in real folders: nothing else below objects/ is touched.
    const unique_fd objects = OpenFolderAt(store.get(), kObjectsFolder);
    std::vector<unique_fd> prefixes;
    size_t kept = 0;
    names.clear();
    if ((!objects && errno != ENOENT) || (objects && !FolderNames(unique_fd(::dup(objects.get())), names))) {
        std::fprintf(stderr, "qelmora-publish: %s/%s: %s; nothing removed\n", dir.c_str(), kObjectsFolder,
                     std::strerror(errno));
        return 2;
    }
    const size_t records = doomed.size();
    for (const std::string& prefix : names) {
        unique_fd folder = OpenFolderAt(objects.get(), prefix.c_str());
        std::vector<std::string> inside;
        if (!IsObjectPrefix(prefix) || !folder)
            continue;
        if (!FolderNames(unique_fd(::dup(folder.get())), inside)) {
            std::fprintf(stderr, "qelmora-publish: %s/%s/%s: %s; nothing removed\n", dir.c_str(), kObjectsFolder,
                         prefix.c_str(), std::strerror(errno));
            return 2;
        }
        for (const std::string& name : inside) {
            Sha256Digest digest{};
            struct stat status {};
            if (!IsObjectName(prefix, name) || !ParseLowerHexDigest(name.data(), name.size(), digest) ||
                ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
                continue;
            if (keep.count(digest) != 0) {
                ++kept;
                continue;
            }
            doomed.push_back({std::string(kObjectsFolder) + "/" + prefix + "/" + name, folder.get(), name,
                              static_cast<long long>(status.st_size)});
        }
        prefixes.push_back(std::move(folder));
    }

    // The records first: an interrupted prune leaves objects no list names, which the next one removes, and no
    // record that names a removed object.
    long long freed = 0;
    size_t objectsRemoved = 0, recordsRemoved = 0, failures = 0;
    for (size_t i = 0; i < doomed.size(); ++i) {
        const Doomed& item = doomed[i];
        if (::unlinkat(item.at, item.name.c_str(), 0) != 0) {
            std::fprintf(stderr, "qelmora-publish: %s: %s\n", item.shown.c_str(), std::strerror(errno));
            ++failures;
            continue;
        }
        std::printf("removed: %s (%lld bytes)\n", item.shown.c_str(), item.bytes);
        freed += item.bytes;
        ++(i < records ? recordsRemoved : objectsRemoved);
    }
    std::printf("pruned: %zu objects and %zu release records removed, %lld bytes freed; %zu objects kept\n",
                objectsRemoved, recordsRemoved, freed, kept);
    return failures == 0 ? 0 : 2;
}
