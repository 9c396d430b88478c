#pragma once

#include "handoff/Socket.h"

#include <QByteArray>

#include <optional>

namespace pinwick {

// Frames newline-ended lines on a descriptor; a line longer than the limit is dropped as one `tooLong`.
class LineReader {
public:
    struct Next {
        bool tooLong = false;
        QByteArray line; // without its newline; empty when tooLong

        static Next ofLine(QByteArray bytes) { return {false, std::move(bytes)}; }
        static Next ofTooLong() { return {true, {}}; }
        friend bool operator==(const Next&, const Next&) = default;
    };

    // With a deadline, no read waits past it: a peer that stalls mid-line cannot hold the reader.
    LineReader(int fd, qsizetype limit, std::optional<Socket::Clock::time_point> deadline = std::nullopt);

    // None once the input has ended and nothing is left, or the deadline passed.
    std::optional<Next> next();
    // The deadline passed before a whole line came; what had come is dropped.
    bool timedOut() const { return m_timedOut; }

private:
    int m_fd;
    qsizetype m_limit;
    std::optional<Socket::Clock::time_point> m_deadline;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
    bool m_discarding = false;
    bool m_atEnd = false;
    bool m_timedOut = false;
};

} // namespace pinwick
