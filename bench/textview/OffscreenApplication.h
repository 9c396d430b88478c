#pragma once

#include <QApplication>

namespace pinwick::bench {

// The widgets' application, offscreen, made on first use and kept for the whole run: tearing Qt down
// among static destructors crashes.
inline void ensureOffscreenApplication()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace pinwick::bench
