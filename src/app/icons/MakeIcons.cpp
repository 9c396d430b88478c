// Writes the application's icon as hicolor PNGs at build time: <out>/<n>x<n>/apps/pinwick.png.
#include "look/AppIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

// Exits with 1 at the first size that fails, leaving the PNGs written before it in place.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: pinwick-make-icons <folder> <size>...\n", stderr);
        return 64;
    }
    // Must come before QGuiApplication, which picks its platform while it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        // toInt gives 0 for text that is not a number, so "abc" is refused here before any folder
        // is made.
        if (size <= 0 || !QDir().mkpath(folder)
            || !pinwick::AppIcon::image(size).save(folder + "/pinwick.png")) {
            std::fprintf(stderr, "pinwick-make-icons: could not write the %s icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
