// list.sha256's digest lines: the SHA-256 of every file line's file, bound to list.txt's lines.
#include "engine/list/digest_list.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr size_t kHexDigits = 64;
const char kSeparator[] = "  ";

// A digest, two spaces, a size and two spaces from text[at]: at moves past them. The size runs to its first
// non-digit, which must start the second separator (a line's text may itself start with digits or spaces).
bool TakeDigestAndSize(const std::string& text, size_t& at, Sha256Digest& digest, long long& bytes)
{
    if (text.size() < at + kHexDigits + 2 || text.compare(at + kHexDigits, 2, kSeparator) != 0 ||
        !ParseLowerHexDigest(text.data() + at, kHexDigits, digest))
        return false;
    const size_t sizeStart = at + kHexDigits + 2;
    size_t sizeEnd = sizeStart;
    while (sizeEnd < text.size() && text[sizeEnd] >= '0' && text[sizeEnd] <= '9')
        ++sizeEnd;
    if (!ParseFileSize(text.data() + sizeStart, sizeEnd - sizeStart, bytes) ||
        text.compare(sizeEnd, 2, kSeparator) != 0)
        return false;
    at = sizeEnd + 2;
    return true;
}

// The object's coding and the two spaces after it.
bool TakeCoding(const std::string& text, size_t& at, ObjectCoding& coding)
{
    static const std::pair<const char*, ObjectCoding> kCodings[] = {{"raw  ", ObjectCoding::Raw},
                                                                    {"gzip  ", ObjectCoding::Gzip}};
    for (const auto& named : kCodings) {
        const size_t n = std::char_traits<char>::length(named.first);
        if (text.compare(at, n, named.first) == 0) {
            coding = named.second;
            at += n;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReadDigestFields(const std::string& line, int format, DigestFields& fields)
{
    fields.textStart = 0;
    if (!TakeDigestAndSize(line, fields.textStart, fields.digest, fields.size))
        return false;
    return format != 3 || (TakeDigestAndSize(line, fields.textStart, fields.object.digest, fields.object.size) &&
                           TakeCoding(line, fields.textStart, fields.object.coding));
}

std::string ObjectPath(const Sha256Digest& digest)
{
    const std::string hex = LowerHex(digest);
    return "objects/" + hex.substr(0, 2) + "/" + hex;
}

bool DigestList::Read(const char* data, size_t size, const ListLines& lines, const std::vector<size_t>& files,
                      int format)
{
    m_digests.clear();
    m_sizes.clear();
    m_objects.clear();
    m_lineIndexes.clear();
    if (format != 2 && format != 3)
        return false;
    std::vector<Sha256Digest> digests;
    std::vector<long long> sizes;
    std::vector<StoredObject> objects;
    digests.reserve(files.size());
    sizes.reserve(files.size());
    if (format == 3)
        objects.reserve(files.size());
    size_t k = 0;
    const auto endLine = [&](const std::string& text) {
        DigestFields fields;
        if (k >= files.size() || files[k] >= lines.size() || (k > 0 && files[k] <= files[k - 1]))
            return false;
        if (!ReadDigestFields(text, format, fields))
            return false;
        if (format == 3) {
            // A raw object is the file: anything else would let the list name two contents for one file.
            const StoredObject& object = fields.object;
            if (object.coding == ObjectCoding::Raw && (object.digest != fields.digest || object.size != fields.size))
                return false;
            objects.push_back(object);
        }
        if (lines.Line(files[k]) != std::string_view(text).substr(fields.textStart))
            return false;
        digests.push_back(fields.digest);
        sizes.push_back(fields.size);
        ++k;
        return true;
    };
    // Each line as list.txt's lines are read, so both files' lines compare alike.
    LineReader reader;
    if (!reader.Feed(data, size, endLine) || !reader.Finish(endLine))
        return false;
    if (k != files.size())
        return false;
    m_digests.swap(digests);
    m_sizes.swap(sizes);
    m_objects.swap(objects);
    m_lineIndexes = files;
    return true;
}

size_t DigestList::Find(size_t index) const
{
    const auto found = std::lower_bound(m_lineIndexes.begin(), m_lineIndexes.end(), index);
    if (found == m_lineIndexes.end() || *found != index)
        return m_lineIndexes.size();
    return static_cast<size_t>(found - m_lineIndexes.begin());
}

const Sha256Digest* DigestList::DigestOf(size_t index) const
{
    const size_t k = Find(index);
    return k < m_digests.size() ? &m_digests[k] : nullptr;
}

long long DigestList::SizeOf(size_t index) const
{
    const size_t k = Find(index);
    return k < m_sizes.size() ? m_sizes[k] : -1;
}

const StoredObject* DigestList::ObjectOf(size_t index) const
{
    const size_t k = Find(index);
    return k < m_objects.size() ? &m_objects[k] : nullptr;
}
