// The file list's names and limits, for the installer and the publisher's tools alike.
#pragma once

#include <cstddef>
#include <string>

// The side files beside list.txt on the server, and the one the installer writes into the install folder.
inline constexpr char kListFileName[] = "list.txt";
inline constexpr char kDigestListName[] = "list.sha256";
inline constexpr char kSignatureName[] = "list.sha256.sig";
inline constexpr char kUninstallScriptName[] = "unload.bat";

// The installer's own files at the install folder's root, in any case: it writes unload.bat, and removes a
// list.txt there at the end of every run. No list line may name either (or a path below either).
inline constexpr const char* kReservedRootNames[] = {kUninstallScriptName, kListFileName};

// One of those files as the worker names it: the install folder (ending in a separator), "//" and the name.
inline std::string InstallFolderFile(const std::string& installDir, const char* name)
{
    return installDir + "//" + name;
}

// The folder a quick install uses; the publisher's tools measure local paths below it.
inline constexpr char kDefaultInstallDir936[] = "C:\\Program Files\\Qelmora\\";

// No publisher's list comes near this; a larger answer is not a manifest and must not exhaust memory.
inline constexpr long long kMaxManifestBytes = 64LL * 1024 * 1024;
// Nor this many lines: a list of nothing but line feeds must not cost a record a byte before it is refused.
inline constexpr size_t kMaxManifestLines = 4 * 1024 * 1024;
// list.sha256 for a list.txt of listBytes bytes in listLines lines is never longer than its header, its
// signature line (format 3) and, for every line, 64 hex digits, two spaces, a size of at most 19 digits, two
// spaces (in format 3 the object's 64 digits, size and "gzip", each with two spaces), the line and LF. Any list
// that list.txt's limits let through therefore has a list.sha256 that the installer reads. The list.txt at hand
// may be an older release's (a cache, an upload under way) while list.sha256 is the newer one, whose list the
// installer then fetches by its digest: up to the size of the largest list.txt it takes, list.sha256 is always
// read.
inline constexpr size_t kDigestHeaderLimit = 512;
inline constexpr size_t kDigestLineOverhead = 64 + 2 + 19 + 2 + 64 + 2 + 19 + 2 + 4 + 2 + 1;
inline constexpr size_t DigestListLimit(size_t listBytes, size_t listLines)
{
    const size_t bound = kDigestHeaderLimit + listBytes + listLines * kDigestLineOverhead;
    return bound > static_cast<size_t>(kMaxManifestBytes) ? bound : static_cast<size_t>(kMaxManifestBytes);
}
// A DER ECDSA P-256 signature holds at most 72 bytes.
inline constexpr size_t kSignatureLimit = 256;
