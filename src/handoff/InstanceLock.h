#pragma once

#include <QString>

#include <optional>

// The lock the application holds while it runs for a notes folder, so that no second instance starts for
// the same folder. An flock(2) lock: it goes away with the process. The file also names the socket of the
// holder, which a program that sees another runtime folder cannot compute.
namespace pinwick::InstanceLock {

// What one attempt to take the lock came to. Reads like an optional descriptor: true and *attempt only
// when the lock was taken.
struct Attempt {
    enum class Result {
        taken, // fd holds the lock; close it to let go
        held, // another process holds it
        unusable, // the file could not be opened or locked (a folder in its place, a link, a FIFO, ...)
    };
    Result result = Result::unusable;
    int fd = -1;
    int error = 0; // errno, when unusable; 0 when the path holds something that is not a regular file
    QString kind; // that something, when error is 0 ("a FIFO")

    explicit operator bool() const { return result == Result::taken; }
    int operator*() const { return fd; }
    // Why an unusable lock could not be used: the system's error text, or "it is a FIFO, not a
    // regular file".
    QString reason() const;
};

// Takes the lock, creating the file with mode 0600. Anything but a regular file at the path is refused
// at once, without waiting on it. A lock held only for a moment (another process asking isHeld) is
// waited out; a lock held for good costs about 0.3 s.
Attempt acquire(const QString& path);
// Whether some process holds the lock now. Never blocks: a FIFO at the path is not held.
bool isHeld(const QString& path);
// Writes the holder's socket path into the lock file it holds; false when it could not.
bool record(int fd, const QString& socketPath);
// The socket path the holder wrote, while the lock is held by a process of ours; none otherwise.
std::optional<QString> recordedSocket(const QString& path);
// Connects to the running desk: at the socket path, else at the one its lock names (a desk that sees
// another runtime folder). None when neither answers.
std::optional<int> connectToHolder(const QString& socketPath, const QString& path);
// Removes the file, when it is still the one locked, and lets go of the lock.
void release(int fd, const QString& path);
// "<path> is a FIFO, not a regular file" when the path holds something no lock can be taken on.
std::optional<QString> problem(const QString& path);

} // namespace pinwick::InstanceLock
