// A store's release records and the objects a format 3 list.sha256 names.
#include "publisher/release_records.h"

#include <ctime>

#include "engine/list/list_header.h"
#include "engine/list/signed_list.h"

namespace {

const char kRecordSuffix[] = ".sha256";
constexpr size_t kTimeLength = 16;   // YYYYMMDDTHHMMSSZ

// A digest and its size, each followed by two spaces, from line[at]; at moves past them.
bool TakeDigestAndSize(const std::string& line, size_t& at, Sha256Digest& digest)
{
    if (line.size() < at + 66 || line.compare(at + 64, 2, "  ") != 0 ||
        !ParseLowerHexDigest(line.data() + at, 64, digest))
        return false;
    size_t end = at + 66;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9')
        ++end;
    long long size = 0;
    if (!ParseFileSize(line.data() + at + 66, end - at - 66, size) || line.compare(end, 2, "  ") != 0)
        return false;
    at = end + 2;
    return true;
}

}  // namespace

std::string ReleaseRecordName(long long publishTime, long long version)
{
    const std::time_t time = static_cast<std::time_t>(publishTime);
    std::tm utc {};
    char text[32] = {};
    if (!gmtime_r(&time, &utc) || std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc) != kTimeLength)
        return std::string();
    return std::string(text) + "-" + std::to_string(version) + kRecordSuffix;
}

bool ParseReleaseRecordName(const std::string& name, long long& publishTime)
{
    const size_t suffix = sizeof kRecordSuffix - 1;
    if (name.size() <= kTimeLength + 1 + suffix || name[kTimeLength] != '-' ||
        name.compare(name.size() - suffix, suffix, kRecordSuffix) != 0)
        return false;
    long long version = 0;
    if (!ParseListVersion(name.substr(kTimeLength + 1, name.size() - suffix - kTimeLength - 1), version))
        return false;
    const std::string t = name.substr(0, kTimeLength);
    if (t[8] != 'T' || t[15] != 'Z')
        return false;
    // The same time in the header's form, which is checked for a real date.
    const std::string iso = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(9, 2) + ":" +
                            t.substr(11, 2) + ":" + t.substr(13, 2) + "Z";
    return ParseUtcTime(iso, publishTime);
}

bool ListedObjects(const std::string& file, std::vector<Sha256Digest>& objects)
{
    objects.clear();
    size_t bodySize = 0, bodyStart = 0;
    std::string signature;
    ListHeader header;
    if (SignedListFormat(file) != 3 || !SplitSignatureLine(file, bodySize, signature) ||
        !ReadListHeader(file.data(), bodySize, header, bodyStart) || header.format != 3)
        return false;
    objects.push_back(header.listDigest);
    for (size_t start = bodyStart; start < bodySize;) {
        const size_t end = file.find('\n', start);
        if (end == std::string::npos || end >= bodySize)
            return false;
        const std::string line = file.substr(start, end - start);
        Sha256Digest fileDigest{}, objectDigest{};
        size_t at = 0;
        if (!TakeDigestAndSize(line, at, fileDigest) || !TakeDigestAndSize(line, at, objectDigest) ||
            !(line.compare(at, 5, "raw  ") == 0 || line.compare(at, 6, "gzip  ") == 0))
            return false;
        objects.push_back(objectDigest);
        start = end + 1;
    }
    return true;
}
