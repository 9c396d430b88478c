#include "app/StartRefusal.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

namespace pinwick::StartRefusal {

Refusal unusableLock(const QString& lockPath, const QString& reason)
{
    Refusal refusal;
    refusal.line = QStringLiteral("Pinwick couldn't use its lock file ") + lockPath + QStringLiteral(": ")
        + reason + QLatin1Char('.');
    refusal.alert.style = AlertSpec::Style::critical;
    refusal.alert.message = QStringLiteral("Pinwick can't start");
    refusal.alert.informative = refusal.line + QStringLiteral(" Once it is removed, Pinwick can start.");
    return refusal;
}

Refusal silentInstance()
{
    Refusal refusal;
    refusal.line = QStringLiteral("Pinwick is already running for these notes, but did not answer.");
    refusal.alert.style = AlertSpec::Style::warning;
    refusal.alert.message = QStringLiteral("Pinwick is already running");
    refusal.alert.informative = refusal.line + QStringLiteral(" Quit that Pinwick, then open Pinwick again.");
    return refusal;
}

void tell(int& argc, char** argv, const Refusal& refusal, bool canShow, const PresentAlert& present)
{
    std::fprintf(stderr, "Pinwick: %s\n", qUtf8Printable(refusal.line));
    std::fflush(stderr);
    if (!canShow || !present)
        return;
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) {
        own = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Pinwick"));
        QApplication::setDesktopFileName(QStringLiteral("pinwick"));
        // The look of every other window of ours.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    present(refusal.alert);
}

} // namespace pinwick::StartRefusal
