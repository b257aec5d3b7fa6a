// A store's release records and the objects a format 3 list.sha256 names.
#include "publisher/release_records.h"

#include <ctime>

#include "engine/list/digest_list.h"
#include "engine/list/list_header.h"
#include "engine/list/signed_list.h"

namespace {

// sizeof counts the terminating NUL, so the parser below takes one less: 7 characters.
const char kRecordSuffix[] = ".sha256";
// Four year digits, then two digits each for month and day, the 'T', two digits each for hours,
// minutes and seconds, and the 'Z': 4+2+2+1+2+2+2+1 = 16.
constexpr size_t kTimeLength = 16;   // YYYYMMDDTHHMMSSZ

}  // namespace

std::string ReleaseRecordName(long long publishTime, long long version)
{
    const std::time_t time = static_cast<std::time_t>(publishTime);
    std::tm utc {};
    char text[32] = {};
    if (!gmtime_r(&time, &utc) || std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc) != kTimeLength)
        return std::string();
    // publishTime 0 with version 7 gives "19700101T000000Z-7.sha256".
    return std::string(text) + "-" + std::to_string(version) + kRecordSuffix;
}

bool ParseReleaseRecordName(const std::string& name, long long& publishTime)
{
    const size_t suffix = sizeof kRecordSuffix - 1;
    // Over 16+1+7 = 24 characters, so at least one version character sits between the '-' at index
    // 16 and the suffix.
    if (name.size() <= kTimeLength + 1 + suffix || name[kTimeLength] != '-' ||
        name.compare(name.size() - suffix, suffix, kRecordSuffix) != 0)
        return false;
    long long version = 0;
    // The version is only checked for form, then dropped; only the time is returned.
    if (!ParseListVersion(name.substr(kTimeLength + 1, name.size() - suffix - kTimeLength - 1), version))
        return false;
    const std::string t = name.substr(0, kTimeLength);
    // Indexes 8 and 15 of YYYYMMDDTHHMMSSZ; the digits themselves are left to ParseUtcTime.
    if (t[8] != 'T' || t[15] != 'Z')
        return false;
    // The same time in the header's form, which is checked for a real date.
    const std::string iso = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(9, 2) + ":" +
                            t.substr(11, 2) + ":" + t.substr(13, 2) + "Z";
    return ParseUtcTime(iso, publishTime);
}

bool ListedObjects(const std::string& file, std::vector<Sha256Digest>& objects)
{
    // Lines pushed before a failing line stay in objects when false is returned.
    objects.clear();
    size_t bodySize = 0, bodyStart = 0;
    std::string signature;
    ListHeader header;
    if (SignedListFormat(file) != 3 || !SplitSignatureLine(file, bodySize, signature) ||
        !ReadListHeader(file.data(), bodySize, header, bodyStart) || header.format != 3)
        return false;
    // list.txt's own digest goes first, ahead of the per-line objects.
    objects.push_back(header.listDigest);
    for (size_t start = bodyStart; start < bodySize;) {
        const size_t end = file.find('\n', start);
        // A line with no '\n' before the body's end fails the whole file, so the bytes up to the
        // signature line must end in a line end.
        if (end == std::string::npos || end >= bodySize)
            return false;
        DigestFields fields;
        // The 3 is the list format, matching the header check above.
        if (!ReadDigestFields(file.substr(start, end - start), 3, fields))
            return false;
        objects.push_back(fields.object.digest);
        start = end + 1;
    }
    return true;
}
