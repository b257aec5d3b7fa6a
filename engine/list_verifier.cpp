// The signed file list: checks list.sha256 with the built-in key and each download against its digest.
#include "engine/list_verifier.h"

#include <cstring>

#include "platform/system_dlls.h"

#include "qelmora_manifest_key.h"

namespace {

// NTSTATUS codes for success and information are non-negative, and errors are negative.
bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

// SHA-256 of a whole buffer; false when CNG fails.
bool HashBytes(unique_bcrypt_hash hash, const std::string& bytes, Sha256Digest& digest)
{
    // The hash is taken by value, so its handle is released on return whatever the outcome. An
    // empty hash from NewHash fails here.
    if (!hash)
        return false;
    // BCryptHashData takes at most 4 GiB a call; list.sha256 is bounded far below that by its reader.
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    return Succeeded(BCrypt().BCryptHashData(hash.get(), data, static_cast<ULONG>(bytes.size()), 0)) &&
           Succeeded(BCrypt().BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0));
}

// The system clock as seconds since 1970 (UTC).
long long UtcNow()
{
    // FILETIME counts 100 ns ticks since 1601. Example: ticks = kTicksTo1970 + 10000000 gives 1.
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr unsigned long long kTicksTo1970 = 116444736000000000ULL;   // 100 ns ticks from 1601 to 1970
    return static_cast<long long>((ticks - kTicksTo1970) / 10000000ULL);
}

// The built-in key's bytes are X then Y, in the order the public blob in SignatureHolds takes
// them.
P256PublicKey BuiltInKey()
{
    P256PublicKey key{};
    std::memcpy(key.data(), kBuiltInManifestKey, key.size());
    return key;
}

}  // namespace

CListVerifier::CListVerifier() : m_bHasKey(kHasBuiltInManifestKey), m_key(BuiltInKey()) {}

// Each provider is opened once and kept. One that failed to open is tried again on the next call.
// The answer is true only with both open.
bool CListVerifier::OpenProviders()
{
    if (!m_sha256) {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (Succeeded(BCrypt().BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            m_sha256.reset(handle);
    }
    if (!m_ecdsa) {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (Succeeded(BCrypt().BCryptOpenAlgorithmProvider(&handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
            m_ecdsa.reset(handle);
    }
    return m_sha256 && m_ecdsa;
}

unique_bcrypt_hash CListVerifier::NewHash()
{
    if (!OpenProviders())
        return unique_bcrypt_hash();
    BCRYPT_HASH_HANDLE handle = nullptr;
    // Without a buffer of our own CNG keeps the hash object itself (Windows 7 and later).
    if (!Succeeded(BCrypt().BCryptCreateHash(m_sha256.get(), &handle, nullptr, 0, nullptr, 0, 0)))
        return unique_bcrypt_hash();
    return unique_bcrypt_hash(handle);
}

// The DER signature becomes the fixed r‖s form that CNG verifies. The key is imported again on
// each call from the 64 stored bytes, and the digest of list, not list itself, is what is
// verified.
bool CListVerifier::SignatureHolds(const std::string& list, const std::string& signature)
{
    P256Signature rs{};
    if (!EcdsaDerToP256(reinterpret_cast<const unsigned char*>(signature.data()), signature.size(), rs))
        return false;
    Sha256Digest digest{};
    if (!HashBytes(NewHash(), list, digest))
        return false;

    // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + sizeof m_key] = {};
    // 32 is the byte length of one P-256 coordinate.
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, m_key.data(), m_key.size());
    BCRYPT_KEY_HANDLE keyHandle = nullptr;
    if (!Succeeded(BCrypt().BCryptImportKeyPair(m_ecdsa.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &keyHandle, blob,
                                         sizeof blob, 0)))
        return false;
    // The key handle is released on either result of the verification.
    const unique_bcrypt_key key(keyHandle);
    return Succeeded(BCrypt().BCryptVerifySignature(key.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                             rs.data(), static_cast<ULONG>(rs.size()), 0));
}

// Without a key no hash is started, so VerifyBytes refuses with BadSignature before it would look
// at the list hash.
void CListVerifier::BeginList()
{
    m_listHash.reset();
    m_bListHashBroken = false;
    if (!m_bHasKey)
        return;
    m_listHash = NewHash();
    m_bListHashBroken = !m_listHash;
}

// Bytes fed before BeginList, or after a failed hash step, are dropped. The broken flag then makes
// VerifyBytes answer ListChanged.
void CListVerifier::FeedList(const void* data, DWORD size)
{
    if (!m_listHash || m_bListHashBroken)
        return;
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    m_bListHashBroken = !Succeeded(BCrypt().BCryptHashData(m_listHash.get(), bytes, size, 0));
}

// The signature is checked before any other test, and m_signed is cleared first, so a refused list
// leaves no digests from an earlier one.
ListVerdict CListVerifier::VerifyBytes(const std::string& list, const std::string& signature)
{
    m_signed = SignedList();
    if (!m_bHasKey || !SignatureHolds(list, signature))
        return ListVerdict::BadSignature;
    Sha256Digest listDigest{};
    const bool hashed = m_listHash && !m_bListHashBroken &&
                        Succeeded(BCrypt().BCryptFinishHash(m_listHash.get(), listDigest.data(),
                                                     static_cast<ULONG>(listDigest.size()), 0));
    // A CNG hash finishes once. Dropping it means a second VerifyBytes without a new BeginList
    // answers ListChanged.
    m_listHash.reset();
    if (!hashed)
        return ListVerdict::ListChanged;
    // Read only what the publisher signed.
    return m_signed.AcceptHeader(list, listDigest, UtcNow(), kMinListVersion);
}

// Before an Ok from VerifyBytes, SignedList answers BadHeader.
ListVerdict CListVerifier::VerifyLines(const std::string& list, const ListPlan& plan)
{
    return m_signed.AcceptLines(list, plan);
}

// Without a key m_bChecked stays false and Matches passes the file. With a key, a null expected
// digest or a hash CNG cannot create marks the download broken from the start.
CDownloadDigest::CDownloadDigest(CListVerifier& verifier, const Sha256Digest* expected)
{
    if (!verifier.HasKey())
        return;
    m_bChecked = true;
    m_expected = expected;
    if (m_expected)
        m_hash = verifier.NewHash();
    m_bBroken = !m_expected || !m_hash;
}

// A failed hash step breaks the digest for good, so Matches then fails.
void CDownloadDigest::Feed(const void* data, DWORD size)
{
    if (!m_bChecked || m_bBroken)
        return;
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    m_bBroken = !Succeeded(BCrypt().BCryptHashData(m_hash.get(), bytes, size, 0));
}

// The broken flag is set before finishing, so a second call fails instead of finishing the same
// hash again.
bool CDownloadDigest::Matches()
{
    if (!m_bChecked)
        return true;
    if (m_bBroken)
        return false;
    Sha256Digest digest{};
    m_bBroken = true;   // a hash object finishes once
    return Succeeded(BCrypt().BCryptFinishHash(m_hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0)) &&
           digest == *m_expected;
}
