#pragma once

#include <QString>

namespace pinwick::test {

// The private folders every test process runs in. Never the user's own: only the locks of the programs
// the tests start (and their sockets, where a test leaves them no runtime folder) go where every program
// finds them, named after the tests' own notes folders.
struct TestEnvironment {
    QString root; // removed when the process that made it ends
    bool made = false; // false in a process a test started (a death test's child), which uses its parent's
    QString home; // $HOME
    QString configHome; // $XDG_CONFIG_HOME
    QString dataHome; // $XDG_DATA_HOME
    QString runtimeDir; // $XDG_RUNTIME_DIR, mode 0700
};

// Made once by the test main before any test runs.
const TestEnvironment& environment();

// A fresh empty folder below the test's root.
QString makeFolder(const QString& name);

} // namespace pinwick::test
