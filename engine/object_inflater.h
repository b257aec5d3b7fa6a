// Inflates a stored object (one gzip member) in pieces, never giving out more than the file's signed size.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class CObjectInflater {
public:
    enum class Step {
        More,   // every byte so far was taken; the member goes on
        End,    // the member's end and its checked trailer, with no byte after them
        Bad,    // not one whole gzip member, more than the limit, or the writer refused
    };

    // limit: the most bytes the member may inflate to.
    explicit CObjectInflater(long long limit);
    ~CObjectInflater();
    CObjectInflater(const CObjectInflater&) = delete;
    CObjectInflater& operator=(const CObjectInflater&) = delete;

    // Inflates the next bytes of the object; write takes each piece of the file as it comes (false stops it: Bad).
    // After End or Bad every further byte is Bad.
    Step Feed(const char* data, size_t size, const std::function<bool(const char*, size_t)>& write);
    long long Produced() const { return m_produced; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    long long m_limit;
    long long m_produced = 0;
    Step m_last = Step::More;
};
