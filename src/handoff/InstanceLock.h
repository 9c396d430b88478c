#pragma once

#include <QString>

// The lock the application holds beside its socket while it runs for a notes folder, so that no second
// instance starts for the same folder. An flock(2) lock: it goes away with the process.
namespace pinwick::InstanceLock {

// What one attempt to take the lock came to. Reads like an optional descriptor: true and *attempt only
// when the lock was taken.
struct Attempt {
    enum class Result {
        taken, // fd holds the lock; close it to let go
        held, // another process holds it
        unusable, // the file could not be opened or locked (a folder in its place, a link, no permission)
    };
    Result result = Result::unusable;
    int fd = -1;
    int error = 0; // errno, when unusable

    explicit operator bool() const { return result == Result::taken; }
    int operator*() const { return fd; }
};

// Takes the lock, creating the file with mode 0600. A lock held only for a moment (another process
// asking isHeld) is waited out; a lock held for good costs about 0.3 s.
Attempt acquire(const QString& path);
// Whether some process holds the lock now.
bool isHeld(const QString& path);

} // namespace pinwick::InstanceLock
