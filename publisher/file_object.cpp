// A product file as the object it is stored as: read once from its handle, hashed, and deflated into one gzip
// member, which is kept only when it saves at least a tenth of the file.
#include "publisher/file_object.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "publisher/crypto.h"
#include "publisher/owners.h"
#include "publisher/served_files.h"

namespace {

constexpr size_t kReadBytes = 1 << 20;
constexpr size_t kDeflateOutBytes = 256 << 10;

// The largest member that still saves a tenth of fileSize bytes.
long long LargestPayingGzip(long long fileSize)
{
    return fileSize - (fileSize / 10 + (fileSize % 10 != 0 ? 1 : 0));
}

}  // namespace

StoredObject EncodedFile::Object() const
{
    StoredObject object;
    object.digest = bGzip ? gzipDigest : fileDigest;
    object.size = bGzip ? gzipSize : fileSize;
    object.coding = bGzip ? ObjectCoding::Gzip : ObjectCoding::Raw;
    return object;
}

bool GzipPays(long long gzipSize, long long fileSize)
{
    return gzipSize <= LargestPayingGzip(fileSize);
}

bool EncodeFile(int in, int out, EncodedFile& encoded, std::string& error)
{
    encoded = EncodedFile();
    struct stat status {};
    if (::fstat(in, &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    unique_gzip_deflate deflater;
    if (!deflater) {
        error = "zlib could not start";
        return false;
    }
    z_stream& z = *deflater.get();
    std::vector<char> input(kReadBytes);
    std::vector<unsigned char> output(kDeflateOutBytes);
    Sha256Stream file, gzip;
    const long long giveUpAbove = LargestPayingGzip(static_cast<long long>(status.st_size));
    bool deflating = true;
    bool finished = false;
    for (;;) {
        const ssize_t got = ::read(in, input.data(), input.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        file.Update(input.data(), static_cast<size_t>(got));
        encoded.fileSize += got;
        if (deflating) {
            const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef*>(input.data());
            z.avail_in = static_cast<uInt>(got);
            for (;;) {
                z.next_out = output.data();
                z.avail_out = static_cast<uInt>(output.size());
                const int result = deflate(&z, flush);
                if (result == Z_STREAM_ERROR) {
                    error = "zlib failed";
                    return false;
                }
                const size_t made = output.size() - z.avail_out;
                gzip.Update(output.data(), made);
                encoded.gzipSize += static_cast<long long>(made);
                if (out >= 0 && made > 0 && !WriteAll(out, reinterpret_cast<const char*>(output.data()), made)) {
                    error = std::strerror(errno);
                    return false;
                }
                if (result == Z_STREAM_END) {
                    finished = true;
                    break;
                }
                // Without Z_FINISH, deflate has taken all input once it leaves room in the output.
                if (flush != Z_FINISH && z.avail_out != 0)
                    break;
            }
            // A member already this large cannot pay: the rest is only hashed.
            if (encoded.gzipSize > giveUpAbove)
                deflating = false;
        }
        if (got == 0)
            break;
    }
    encoded.fileDigest = file.Final();
    encoded.bGzip = deflating && finished && GzipPays(encoded.gzipSize, encoded.fileSize);
    if (encoded.bGzip)
        encoded.gzipDigest = gzip.Final();
    return true;
}
