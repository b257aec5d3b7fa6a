// The install walk's check of the signed file list: list.sha256 and its signature, fetched beside list.txt.
#include "engine/install_engine.h"

#include "engine/list/digest_list.h"
#include "engine/list/list_files.h"

namespace {

constexpr DWORD kSideReadBytes = 64 * 1024;

}  // namespace

bool CInstallEngine::VerifyListBytes(size_t source)
{
    m_outcome = InstallOutcome{InstallEnd::NotVerified, 0};
    std::string signature;
    if (!ReadSideFile(source, kDigestListName, DigestListLimit(m_manifestBytes, m_listEntries.size()), m_digestFile))
        return false;
    if (SignedListFormat(m_digestFile) == 3) {
        // The signature is list.sha256's last line: the two can never come from two releases.
        size_t signedBytes = 0;
        if (!SplitSignatureLine(m_digestFile, signedBytes, signature))
            return false;
        m_digestFile.resize(signedBytes);
    } else if (!ReadSideFile(source, kSignatureName, kSignatureLimit, signature)) {
        return false;
    }
    ListVerdict verdict = m_verifier.VerifyBytes(m_digestFile, signature);
    // A list.txt of another release (a cache that keeps it, an upload under way): a format 3 release stores its
    // list as an object too, so the one this list.sha256 names is fetched by its digest and the install keeps
    // to that one release.
    if (verdict == ListVerdict::ListChanged && m_verifier.Signed().Header().format == 3) {
        if (!ReadListFile(SourceFolder(source) + ObjectPath(m_verifier.Signed().Header().listDigest), source))
            return false;
        verdict = m_verifier.VerifyBytes(m_digestFile, signature);
    }
    return Verified(verdict);
}

bool CInstallEngine::VerifyListLines()
{
    const bool verified = Verified(m_verifier.VerifyLines(m_digestFile, *m_plan));
    std::string().swap(m_digestFile);   // the digests are kept by the verifier
    return verified;
}

bool CInstallEngine::Verified(ListVerdict verdict)
{
    switch (verdict) {
    case ListVerdict::Ok:
        return true;
    case ListVerdict::Expired:
        // Its own text: the user can tell a list out of date from a wrong system date.
        m_outcome.end = InstallEnd::ListExpired;
        return false;
    default:
        m_outcome.end = InstallEnd::NotVerified;
        return false;
    }
}

// The side file's whole body, 2xx only, at most limit bytes and never cut short.
bool CInstallEngine::ReadSideFile(size_t source, const char* name, size_t limit, std::string& body)
{
    unique_hinternet request(OpenRequest(SourceFolder(source) + name, source));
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
    body.clear();
    std::vector<char> buffer(kSideReadBytes);
    return ReadBody(request.get(), static_cast<long long>(limit), buffer, [&body](const char* bytes, DWORD size) {
        body.append(bytes, size);
        return true;
    });
}
