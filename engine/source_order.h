// Which server a file is asked of: the update server first, then each mirror in the build's order.
#pragma once

#include <atomic>
#include <cstddef>

// Shared by the walk and the read-ahead's fetchers. Source 0 is the update server, 1.. the mirrors. A file starts
// at the first source that has not failed a call, and moves on to the next after a call that failed at its
// source (no connection, an error status, a wrong size or digest), so that a server that is down costs one call,
// not one per file.
class CSourceOrder {
public:
    explicit CSourceOrder(size_t count = 1) : m_count(count == 0 ? 1 : count) {}
    CSourceOrder(const CSourceOrder&) = delete;
    CSourceOrder& operator=(const CSourceOrder&) = delete;

    size_t size() const { return m_count; }
    // Where the next file starts.
    size_t First() const { return m_first.load(); }
    // The source after source, round.
    size_t Next(size_t source) const { return (source + 1) % m_count; }
    // A call to source failed there: files that start later start at the next source, unless another
    // fetcher has already moved them on.
    void Failed(size_t source)
    {
        size_t expected = source;
        m_first.compare_exchange_strong(expected, Next(source));
    }

private:
    const size_t m_count;
    std::atomic<size_t> m_first{0};
};
