// A product file as the object it is stored as: read once from its handle, hashed, and deflated into one gzip
// member, which is kept only when it saves at least a tenth of the file.
#pragma once

#include <cstddef>
#include <string>

#include "engine/list/digest_list.h"

struct EncodedFile {
    Sha256Digest fileDigest{};
    long long fileSize = 0;
    bool bGzip = false;          // the gzip member is the object; else the file is, as it is
    Sha256Digest gzipDigest{};   // of the whole member, when bGzip
    long long gzipSize = 0;

    StoredObject Object() const;
};

// True when a gzip member of gzipSize bytes saves at least a tenth of a file of fileSize bytes.
bool GzipPays(long long gzipSize, long long fileSize);

// Reads the file open on in from where it stands to its end, a piece at a time. The gzip member (zlib level 9,
// no name, time 0: the same bytes for the same file on every run) goes to out as it is made, unless out is -1.
// Deflating stops once the member has grown past what could save a tenth of the file's size as it stands at
// the start: the file is then stored as it is. False, and why in error, when a read or a write fails.
bool EncodeFile(int in, int out, EncodedFile& encoded, std::string& error);
