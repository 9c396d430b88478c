#pragma once

#include <QApplication>

#include <cstdio>

namespace pinwick::bench {

// The widgets' application, offscreen, made on first use and kept for the whole run: tearing Qt down
// among static destructors crashes.
inline void ensureOffscreenApplication()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every window shown that it cannot raise or grab the keyboard.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg || !text.startsWith(QStringLiteral("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace pinwick::bench
