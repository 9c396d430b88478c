/*
 * Collects chunks from a descriptor in one buffer and hands out one line per call to next(),
 * keeping the bytes after it for later calls. Lines already buffered are returned before any
 * further wait or read. An overlong line is thrown away as it arrives, so the buffer never
 * outgrows the limit plus one chunk.
 */
#include "handoff/LineReader.h"

#include <cerrno>
#include <unistd.h>

namespace pinwick {

namespace {
constexpr qsizetype chunkSize = 65'536;
} // namespace

LineReader::LineReader(int fd, qsizetype limit, std::optional<Socket::Clock::time_point> deadline)
    : m_fd(fd)
    , m_limit(limit)
    , m_deadline(deadline)
{ }

std::optional<LineReader::Next> LineReader::next()
{
    for (;;) {
        if (m_timedOut)
            return std::nullopt;
        const qsizetype k = m_buffer.indexOf('\n', m_scanned);
        if (k >= 0) {
            // With a limit of 10, a line of 10 bytes passes and one of 11 is too long. While
            // discarding, this newline ends a line whose start is already gone.
            Next result = (m_discarding || k > m_limit) ? Next::ofTooLong() : Next::ofLine(m_buffer.left(k));
            m_buffer.remove(0, k + 1);
            m_scanned = 0;
            m_discarding = false;
            return result;
        }
        // These bytes hold no newline, so the next search starts after them.
        m_scanned = m_buffer.size();
        if (m_buffer.size() > m_limit) {
            m_buffer.clear();
            m_scanned = 0;
            m_discarding = true;
        }
        if (m_atEnd) {
            std::optional<Next> result;
            // Input that ends without a newline still yields its last line, once; the cleared
            // state makes the next call return none.
            if (m_discarding)
                result = Next::ofTooLong();
            else if (!m_buffer.isEmpty())
                result = Next::ofLine(m_buffer);
            m_discarding = false;
            m_buffer.clear();
            m_scanned = 0;
            return result;
        }
        if (m_deadline && !Socket::waitForInput(m_fd, *m_deadline)) {
            m_timedOut = true;
            m_atEnd = true;
            m_buffer.clear();
            m_scanned = 0;
            return std::nullopt;
        }
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + chunkSize);
        const ssize_t n = ::read(m_fd, m_buffer.data() + old, size_t(chunkSize));
        m_buffer.resize(old + (n > 0 ? n : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_atEnd = true;
    }
}

} // namespace pinwick
