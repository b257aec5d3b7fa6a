// The server folder as a store of objects: each file once, under objects/<2 hex>/<64 hex> named by its own
// SHA-256, written whole under a temporary name and linked into place.
#include "publisher/object_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/list/list_header.h"
#include "publisher/crypto.h"
#include "publisher/served_files.h"

unique_fd LockStore(const std::string& dir, bool make, std::string& error)
{
    std::error_code made;
    if (make)
        std::filesystem::create_directories(dir, made);
    if (made) {
        error = "cannot make it: " + made.message();
        return unique_fd();
    }
    unique_fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        error = std::strerror(errno);
        return unique_fd();
    }
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "another qelmora-publish is writing or pruning it" : std::strerror(errno);
        return unique_fd();
    }
    return folder;
}

bool MakeRealFolder(const std::string& dir, const std::string& name, std::string& error)
{
    const std::string path = dir + "/" + name;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        error = path + ": not a folder (a symbolic link is not followed)";
        return false;
    }
    return true;
}

bool IsObjectPrefix(const std::string& prefix)
{
    std::string byte;
    return prefix.size() == 2 && ParseLowerHexBytes(prefix.data(), prefix.size(), byte);
}

bool IsObjectName(const std::string& prefix, const std::string& name)
{
    Sha256Digest digest{};
    return IsObjectPrefix(prefix) && ParseLowerHexDigest(name.data(), name.size(), digest) &&
           name.compare(0, 2, prefix) == 0;
}

// A new object's bytes under a temporary name of its own in the objects folder (never of an object's form, so
// a prune leaves it alone); removed unless it was linked into place and let go.
class ObjectStore::PendingObject {
public:
    PendingObject() = default;
    PendingObject(const PendingObject&) = delete;
    PendingObject& operator=(const PendingObject&) = delete;
    ~PendingObject() { Discard(); }

    bool Create(const std::string& folder, std::string& error)
    {
        m_path = folder + "/.new-XXXXXX";
        // mkstemp creates it exclusively: a symbolic link of that name is never written through.
        m_fd.reset(::mkstemp(m_path.data()));
        if (!m_fd) {
            error = std::strerror(errno);
            m_path.clear();
            return false;
        }
        return true;
    }
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }

    // Readable by the web server's workers as any file written under the user's umask; on disk before it
    // is linked.
    bool Finish(std::string& error)
    {
        if (::fchmod(m_fd.get(), ServedFileMode()) != 0 || ::fsync(m_fd.get()) != 0 || ::close(m_fd.release()) != 0) {
            error = std::strerror(errno);
            return false;
        }
        return true;
    }
    void Discard()
    {
        m_fd.reset();
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_path.clear();
    }

private:
    std::string m_path;
    unique_fd m_fd;
};

bool ObjectStore::Open(const std::string& dir, std::string& error)
{
    m_objects = dir + "/" + kObjectsFolder;
    return MakeRealFolder(dir, kObjectsFolder, error);
}

int ObjectStore::Stored(const StoredObject& object, std::string& error) const
{
    const std::string path = ObjectPath(object.digest);
    struct stat status {};
    if (::lstat((m_objects + path.substr(std::strlen(kObjectsFolder))).c_str(), &status) != 0) {
        if (errno == ENOENT)
            return 0;
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    // Its name says what it holds; a file of another size under it is a damaged copy, which no list may name.
    if (!S_ISREG(status.st_mode) || static_cast<long long>(status.st_size) != object.size) {
        error = path + ": already there, but " +
                (S_ISREG(status.st_mode) ? std::to_string(status.st_size) + " bytes where this object has " +
                                               std::to_string(object.size)
                                         : std::string("not a regular file")) +
                "; it is left as it is: remove it and publish again";
        return -1;
    }
    return 1;
}

bool ObjectStore::Commit(PendingObject& pending, const StoredObject& object, bool& isNew, std::string& error)
{
    if (!pending.Finish(error))
        return false;
    const std::string path = ObjectPath(object.digest);
    const std::string prefix = path.substr(std::strlen(kObjectsFolder) + 1, 2);
    if (m_written.count(prefix) == 0 && !MakeRealFolder(m_objects, prefix, error))
        return false;
    m_written.insert(prefix);
    // link never replaces: when the name is taken the object is there already, and is left alone.
    const std::string target = m_objects + "/" + prefix + "/" + path.substr(path.size() - 64);
    if (::link(pending.path().c_str(), target.c_str()) == 0) {
        isNew = true;
    } else if (errno == EEXIST) {
        if (Stored(object, error) != 1)
            return false;
        isNew = false;
    } else {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    pending.Discard();
    return true;
}

bool ObjectStore::CopyRaw(int in, const EncodedFile& encoded, PendingObject& pending, std::string& error)
{
    // The same handle again, from its start: the bytes copied must be the ones just hashed.
    std::vector<char> buffer(1 << 20);
    Sha256Stream digest;
    long long offset = 0;
    for (;;) {
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && !WriteAll(pending.fd(), buffer.data(), static_cast<size_t>(got)))) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        digest.Update(buffer.data(), static_cast<size_t>(got));
        offset += got;
    }
    if (offset != encoded.fileSize || digest.Final() != encoded.fileDigest) {
        error = "the file changed while it was read; publish again";
        return false;
    }
    return true;
}

bool ObjectStore::PutFile(int in, EncodedFile& encoded, bool& isNew, std::string& error)
{
    PendingObject pending;
    if (!pending.Create(m_objects, error) || !EncodeFile(in, pending.fd(), encoded, error))
        return false;
    if (encoded.bGzip)
        return Commit(pending, encoded.Object(), isNew, error);
    pending.Discard();
    const int stored = Stored(encoded.Object(), error);
    if (stored != 0) {
        isNew = false;
        return stored == 1;
    }
    return pending.Create(m_objects, error) && CopyRaw(in, encoded, pending, error) &&
           Commit(pending, encoded.Object(), isNew, error);
}

bool ObjectStore::PutBytes(const std::string& bytes, bool& isNew, std::string& error)
{
    StoredObject object;
    object.digest = Sha256Of(bytes);
    object.size = static_cast<long long>(bytes.size());
    const int stored = Stored(object, error);
    if (stored != 0) {
        isNew = false;
        return stored == 1;
    }
    PendingObject pending;
    if (!pending.Create(m_objects, error))
        return false;
    if (!WriteAll(pending.fd(), bytes.data(), bytes.size())) {
        error = std::strerror(errno);
        return false;
    }
    return Commit(pending, object, isNew, error);
}

bool ObjectStore::Sync(std::string& error)
{
    std::vector<std::string> folders{m_objects};
    for (const std::string& prefix : m_written)
        folders.push_back(m_objects + "/" + prefix);
    for (const std::string& folder : folders) {
        const unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd || ::fsync(fd.get()) != 0) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
