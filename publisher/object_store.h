// The server folder as a store of objects: each file once, under objects/<2 hex>/<64 hex> named by its own
// SHA-256, written whole under a temporary name and linked into place. An object is never replaced (one of
// that name is those very bytes) and never removed here; only qelmora-publish --prune removes any.
#pragma once

#include <set>
#include <string>

#include "engine/list/digest_list.h"
#include "publisher/file_object.h"
#include "publisher/owners.h"

// The folder below the store's that holds the objects, and the one that holds the release records.
inline constexpr char kObjectsFolder[] = "objects";
inline constexpr char kReleasesFolder[] = "releases";

// Opens dir (made when missing, if make) and takes its lock, held while the handle is open: one publish or
// prune at a time in a store. Empty, and why in error, when it cannot be opened or another run holds it.
unique_fd LockStore(const std::string& dir, bool make, std::string& error);

// Makes dir/name when it is missing; false, and why in error, when it is anything but a folder (a symbolic
// link to one included: what the store writes or removes is never reached through a link).
bool MakeRealFolder(const std::string& dir, const std::string& name, std::string& error);

// True for the names of an object's path: a folder of two lowercase hex digits, in it 64 that start with them.
bool IsObjectPrefix(const std::string& prefix);
bool IsObjectName(const std::string& prefix, const std::string& name);

class ObjectStore {
public:
    // The store in dir, whose lock the caller holds; makes its objects folder. False and why in error.
    bool Open(const std::string& dir, std::string& error);

    // Stores the product file open on in, read from its start: as its gzip member when that saves a tenth,
    // else as it is. isNew: no object of its name was there.
    bool PutFile(int in, EncodedFile& encoded, bool& isNew, std::string& error);
    // Stores bytes as they are (list.txt).
    bool PutBytes(const std::string& bytes, bool& isNew, std::string& error);
    // Flushes the folders objects were linked into, so that no list is written before its objects last.
    bool Sync(std::string& error);

private:
    class PendingObject;
    bool Commit(PendingObject& pending, const StoredObject& object, bool& isNew, std::string& error);
    // 1: an object of this name and size is there; 0: none; -1: another file holds the name (error says).
    int Stored(const StoredObject& object, std::string& error) const;
    bool CopyRaw(int in, const EncodedFile& encoded, PendingObject& pending, std::string& error);

    std::string m_objects;              // dir/objects
    std::set<std::string> m_written;    // the prefix folders objects were linked into
};
