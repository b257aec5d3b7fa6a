// Whether a signed list.sha256 may be acted on: every check of the publisher's signed metadata, in one place.
#include "engine/list/signed_list.h"

#include <algorithm>
#include <cstring>

namespace {

// The line's key with its separating space: the hex digits start right after it, both when a line
// is split and when one is written.
const char kSignatureKey[] = "signature ";
// A DER ECDSA P-256 signature holds at most 72 bytes.
constexpr size_t kMaxSignatureBytes = 72;

// True only when file's first line is exactly line: the n bytes match and byte n is LF. A first
// line that merely begins with line fails, and the size test keeps file[n] in range.
bool StartsWithLine(const std::string& file, const char* line)
{
    const size_t n = std::strlen(line);
    return file.size() > n && file.compare(0, n, line) == 0 && file[n] == '\n';
}

}  // namespace

// Each format line is matched as a whole first line, so the 2 and 3 answers cannot both hold; any
// other first line gives 0.
int SignedListFormat(const std::string& file)
{
    if (StartsWithLine(file, kListFormatLine))
        return 2;
    if (StartsWithLine(file, kObjectListFormatLine))
        return 3;
    return 0;
}

// The last line runs from the byte after the previous LF (or from 0) to the final LF, and the hex
// is what lies between the key and that LF. For the file "a\n" + "signature ab\n" (15 bytes):
// previous = 1, start = 2, hexStart = 12, hexLength = 14 - 12 = 2. The min clamps hexLength to 0
// when the last line is shorter than the key. 144 digits at most, two per signature byte.
bool SplitSignatureLine(const std::string& file, size_t& bodySize, std::string& signature)
{
    if (file.empty() || file.back() != '\n')
        return false;
    const size_t previous = file.rfind('\n', file.size() - 2);
    const size_t start = previous == std::string::npos ? 0 : previous + 1;
    const size_t keyLength = std::strlen(kSignatureKey);
    const size_t hexStart = start + keyLength;
    const size_t hexLength = file.size() - 1 - std::min(file.size() - 1, hexStart);
    if (file.compare(start, keyLength, kSignatureKey) != 0 || hexLength == 0 || hexLength > 2 * kMaxSignatureBytes ||
        !ParseLowerHexBytes(file.data() + hexStart, hexLength, signature))
        return false;
    // The signed bytes end with the LF of the line before the signature line.
    bodySize = start;
    return true;
}

// Writes the line SplitSignatureLine reads back, with the same key and lowercase hex.
std::string SignatureLine(const std::string& signature)
{
    return kSignatureKey + LowerHexBytes(signature) + "\n";
}

// Resetting first keeps no acceptance or digests from an earlier list. The checks run in a fixed
// order, and the first failure is the answer. HasHeader stays true after a later refusal. A list
// whose expiry equals now is already expired.
ListVerdict SignedList::AcceptHeader(const std::string& digestFile, const Sha256Digest& listDigest, long long now,
                                     long long minVersion)
{
    *this = SignedList();
    if (!ReadListHeader(digestFile.data(), digestFile.size(), m_header, m_bodyStart))
        return ListVerdict::BadHeader;
    m_bHasHeader = true;
    if (m_header.listDigest != listDigest)
        return ListVerdict::ListChanged;
    if (m_header.version < minVersion)
        return ListVerdict::OldVersion;
    if (m_header.expires <= now)
        return ListVerdict::Expired;
    m_bHeaderAccepted = true;
    return ListVerdict::Ok;
}

// The size test refuses a body start that lies past the end of a digestFile other than the one the
// header was read from. The digests may be read even when SameFile refuses, but the accessors give
// nothing until m_accepted.
ListVerdict SignedList::AcceptLines(const std::string& digestFile, const ListPlan& plan)
{
    if (!m_bHeaderAccepted || m_bodyStart > digestFile.size())
        return ListVerdict::BadHeader;
    if (!m_digests.Read(digestFile.data() + m_bodyStart, digestFile.size() - m_bodyStart, plan.Lines(),
                        plan.FileLines(), m_header.format))
        return ListVerdict::LinesDiffer;
    if (!plan.SameFiles().empty())
        return ListVerdict::SameFile;
    m_accepted = true;
    return ListVerdict::Ok;
}

// A value outside the enum falls through to "refused".
const char* ListVerdictReason(ListVerdict verdict)
{
    switch (verdict) {
    case ListVerdict::Ok:
        return "ok";
    case ListVerdict::BadSignature:
        return "list.sha256.sig is not a signature of list.sha256 by this key";
    case ListVerdict::BadHeader:
        return "list.sha256 does not start with the header (qelmora-list 2 or 3, version, expires, list.txt)";
    case ListVerdict::ListChanged:
        return "list.txt is not the list whose SHA-256 list.sha256 names";
    case ListVerdict::OldVersion:
        return "the list's version is older than the installer takes";
    case ListVerdict::Expired:
        return "the list has expired";
    case ListVerdict::LinesDiffer:
        return "list.sha256 names other lines than the file lines of list.txt, or in another order, or a line "
               "is not 64 lowercase hex digits, two spaces, a size, two spaces (in format 3 the object's digest, "
               "size and raw or gzip, each followed by two spaces) and a name";
    case ListVerdict::SameFile:
        return "list.txt names one file twice (spellings Windows takes for the same file)";
    }
    return "refused";
}
