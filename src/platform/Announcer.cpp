#include "platform/Announcer.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace pinwick {

void Announcer::post(const QString& text)
{
    // Not only while QAccessible::isActive(): Qt drops the events itself when nothing listens, and
    // asking first would hide them from its update hook too.
    if (!qApp || text.isEmpty())
        return;
    static QPointer<QLabel> speaker;
    if (!speaker) {
        speaker = new QLabel;
        speaker->setAttribute(Qt::WA_DontShowOnScreen);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, speaker, &QObject::deleteLater);
    }
    speaker->setText(text);
    speaker->setAccessibleName(text);
    QAccessibleEvent changed(speaker.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(speaker.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

Announce Announcer::standard()
{
    return [](const QString& text) { post(text); };
}

Announce Announcer::silent()
{
    return [](const QString&) {};
}

} // namespace pinwick
