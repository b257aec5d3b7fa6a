// list.sha256's digest lines: the SHA-256 of every file line's file, bound to list.txt's lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/list/list_header.h"
#include "engine/list/list_lines.h"

// How a stored object holds its file: as it is, or as one gzip member.
enum class ObjectCoding : unsigned char { Raw, Gzip };

// The object a file is stored as on the server, under ObjectPath(digest): its SHA-256, its size and its coding.
// A raw object is the file itself (same digest, same size).
struct StoredObject {
    Sha256Digest digest{};
    long long size = 0;
    ObjectCoding coding = ObjectCoding::Raw;
};

// An object's request path below the list's folder: "objects/", the first two hex digits, "/", all 64. Named by
// its content, an object is never replaced, so any cache may keep it and any mirror may serve it.
std::string ObjectPath(const Sha256Digest& digest);

// The fields of one digest line (without its LF) before the line's text: the file's digest and size and, in
// format 3, its object; textStart is where the text begins. False when they do not have format's form.
struct DigestFields {
    Sha256Digest digest{};
    long long size = 0;
    StoredObject object;   // format 3
    size_t textStart = 0;
};
bool ReadDigestFields(const std::string& line, int format, DigestFields& fields);

// One line per file line of the manifest, in manifest order: 64 lowercase hex digits, two spaces, the file's
// size (decimal, no leading zero), two spaces, the line's text. Format 3 puts the object between the size and
// the text: its 64 hex digits, two spaces, its size, two spaces, "raw" or "gzip", two spaces. Lines end at LF
// and every CR is dropped, as list.txt is read, so both files' lines compare alike. Only the digests and sizes
// are kept (the texts are compared while reading), so the list costs 40 bytes a file (88 in format 3).
class DigestList {
public:
    // Reads the digest lines (list.sha256 after its header) and ties them to the manifest: files holds the
    // indexes of the lines the walk fetches, ascending. True when every line has the form of format (2 or 3)
    // and their texts are exactly those lines' texts, in the same order; false leaves the list empty.
    bool Read(const char* data, size_t size, const ListLines& lines, const std::vector<size_t>& files,
              int format = 2);

    // The digest the file of line index must have; null for a line that has none.
    const Sha256Digest* DigestOf(size_t index) const;
    // The size in bytes the file of line index must have; -1 for a line that has none.
    long long SizeOf(size_t index) const;
    // Format 3: the object the file of line index is stored as; null for a line that has none, and in format 2.
    const StoredObject* ObjectOf(size_t index) const;

    size_t size() const { return m_digests.size(); }

private:
    // The k-th of m_lineIndexes (ascending) is the line whose file has digest m_digests[k] and size m_sizes[k].
    size_t Find(size_t index) const;

    std::vector<Sha256Digest> m_digests;
    std::vector<long long> m_sizes;
    std::vector<StoredObject> m_objects;   // format 3 only
    std::vector<size_t> m_lineIndexes;
};
