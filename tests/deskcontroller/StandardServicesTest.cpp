// The services the shipped desk runs with, as far as they can be seen offscreen.

#include "desk/DeskController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QWidget>

using namespace pinwick;

namespace {

// The accessible names of our widgets: an announcement is the name of a hidden label that the
// accessibility layer is told about (Qt passes that on only while a screen reader listens).
QStringList accessibleNames()
{
    QStringList names;
    for (const QWidget* widget : QApplication::allWidgets())
        names << widget->accessibleName();
    return names;
}

TEST(StandardDeskServices, AnnouncementsBecomeTheNameOfTheAccessibleSpeaker)
{
    const DeskServices services = DeskServices::standard();
    services.announce(QStringLiteral("Enlarged"));
    EXPECT_TRUE(accessibleNames().contains(QStringLiteral("Enlarged")));
    services.announce(QStringLiteral("Shrunk back"));
    EXPECT_TRUE(accessibleNames().contains(QStringLiteral("Shrunk back")));
    EXPECT_FALSE(accessibleNames().contains(QStringLiteral("Enlarged"))) << "one speaker, the latest text";
}

} // namespace
