// Inflating a stored object: one whole gzip member, in any pieces, never past the file's size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "engine/object_inflater.h"

namespace {

// A gzip member of bytes, as the publisher stores an object.
std::string Gzip(const std::string& bytes)
{
    z_stream z{};
    // Adding 16 to MAX_WBITS makes deflate write a gzip header and trailer. A single deflate with
    // Z_FINISH into a buffer of deflateBound plus slack finishes the member in one call.
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Feeds object in pieces of piece bytes; the last step and the output.
CObjectInflater::Step Inflate(const std::string& object, long long limit, size_t piece, std::string& out)
{
    // The limit is the most output the inflater may give.
    CObjectInflater inflater(limit);
    CObjectInflater::Step step = CObjectInflater::Step::More;
    // Feeding stops at the first step other than More; the last piece is cut to what remains.
    for (size_t at = 0; at < object.size() && step == CObjectInflater::Step::More; at += piece)
        step = inflater.Feed(object.data() + at, std::min(piece, object.size() - at), [&](const char* b, size_t n) {
            out.append(b, n);
            return true;
        });
    return step;
}

}  // namespace

TEST(ObjectInflater, GivesTheFileBackInAnyPiecesAndEndsOnlyAtTheTrailer)
{
    std::string file;
    for (int i = 0; i < 200000; ++i)
        file += static_cast<char>((i * 7919) % 251);
    const std::string object = Gzip(file);
    // One-byte pieces, 4096-byte pieces and the whole object at once must each give End and the
    // exact file.
    for (size_t piece : {size_t(1), size_t(4096), object.size()}) {
        std::string out;
        EXPECT_EQ(Inflate(object, static_cast<long long>(file.size()), piece, out), CObjectInflater::Step::End) << piece;
        EXPECT_EQ(out, file);
    }
    std::string out;
    // Without its last trailer byte the member is unfinished, so the step stays More.
    EXPECT_EQ(Inflate(object.substr(0, object.size() - 1), 1 << 20, 4096, out), CObjectInflater::Step::More);
    EXPECT_EQ(Inflate(Gzip(""), 0, 10, out), CObjectInflater::Step::End);
}

TEST(ObjectInflater, RefusesWhatIsNotOneWholeMemberWithinTheSize)
{
    const std::string file(100000, 'q');
    const std::string object = Gzip(file);
    std::string damaged = object;
    damaged[damaged.size() - 6] ^= 1;   // the CRC-32
    std::string out;
    // Refused: a damaged CRC, two members, a byte after the member, bytes that are not gzip, and a
    // file one byte over the limit. Output never passes the limit.
    for (const auto& [bad, limit] : {std::make_pair(damaged, 100000LL), std::make_pair(object + object, 200000LL),
                                     std::make_pair(object + "x", 100000LL), std::make_pair(file, 100000LL),
                                     std::make_pair(object, 99999LL)}) {
        out.clear();
        EXPECT_EQ(Inflate(bad, limit, 1000, out), CObjectInflater::Step::Bad) << limit;
        EXPECT_LE(static_cast<long long>(out.size()), limit);
    }
    CObjectInflater refused(100000);
    // A sink that returns false refuses the feed.
    EXPECT_EQ(refused.Feed(object.data(), object.size(), [](const char*, size_t) { return false; }),
              CObjectInflater::Step::Bad);
    // Once Bad, further feeds stay Bad.
    EXPECT_EQ(refused.Feed("x", 1, [](const char*, size_t) { return true; }), CObjectInflater::Step::Bad);
}
