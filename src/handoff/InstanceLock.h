#pragma once

#include <QString>

#include <optional>

// The lock the application holds beside its socket while it runs for a notes folder, so that no second
// instance starts for the same folder. An flock(2) lock: it goes away with the process.
namespace pinwick::InstanceLock {

// Takes the lock, creating the file with mode 0600; gives the descriptor that holds it (close it to let
// go), or none when another process holds it or the file cannot be opened. A lock held only for a
// moment (another process asking isHeld) is waited out; a lock held for good costs about 0.3 s.
std::optional<int> acquire(const QString& path);
// Whether some process holds the lock now.
bool isHeld(const QString& path);

} // namespace pinwick::InstanceLock
