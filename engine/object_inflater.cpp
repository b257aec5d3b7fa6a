// Inflates a stored object (one gzip member) in pieces, never giving out more than the file's signed size.
#include "engine/object_inflater.h"

#include <zlib.h>

#include <climits>
#include <vector>

namespace {

constexpr size_t kOutputBytes = 64 * 1024;
// zlib takes and gives at most UINT_MAX bytes a call.
constexpr size_t kMaxInputPerCall = 1u << 30;

}  // namespace

struct CObjectInflater::Stream {
    z_stream z{};
    bool open = false;
    std::vector<unsigned char> output = std::vector<unsigned char>(kOutputBytes);

    Stream()
    {
        // 16 + 15: a gzip wrapper only (its CRC-32 and length are checked), the largest window.
        open = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK;
    }
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

CObjectInflater::CObjectInflater(long long limit) : m_stream(std::make_unique<Stream>()), m_limit(limit) {}

CObjectInflater::~CObjectInflater() = default;

CObjectInflater::Step CObjectInflater::Feed(const char* data, size_t size,
                                            const std::function<bool(const char*, size_t)>& write)
{
    if (m_last != Step::More || !m_stream->open) {
        m_last = Step::Bad;
        return m_last;
    }
    z_stream& z = m_stream->z;
    while (size > 0 || z.avail_in > 0) {
        if (z.avail_in == 0) {
            const size_t piece = size < kMaxInputPerCall ? size : kMaxInputPerCall;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            z.avail_in = static_cast<uInt>(piece);
            data += piece;
            size -= piece;
        }
        z.next_out = m_stream->output.data();
        z.avail_out = static_cast<uInt>(m_stream->output.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        const size_t produced = m_stream->output.size() - z.avail_out;
        // A buffer error only says no progress was possible, which is right when all input is taken.
        if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && z.avail_in == 0)) {
            m_last = Step::Bad;
            return m_last;
        }
        // Checked before a byte is given out: nothing past the signed size is ever written.
        if (static_cast<long long>(produced) > m_limit - m_produced ||
            (produced > 0 && !write(reinterpret_cast<const char*>(m_stream->output.data()), produced))) {
            m_last = Step::Bad;
            return m_last;
        }
        m_produced += static_cast<long long>(produced);
        if (result == Z_STREAM_END) {
            // A second member or any byte after the trailer is not the object the list names.
            m_last = z.avail_in == 0 && size == 0 ? Step::End : Step::Bad;
            return m_last;
        }
    }
    return m_last;
}
