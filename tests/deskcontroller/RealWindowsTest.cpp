#include "FakeDesk.h"

#include "card/CardView.h"
#include "card/CardWindow.h"
#include "desk/DeskWindowsQt.h"
#include "editor/CardTextView.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace pinwick::test {
namespace {

using namespace commands;

// The controller over the real card and stack windows, offscreen.
class RealWindowsTest : public ::testing::Test, public DeskFixture {
protected:
    DeskController& startReal()
    {
        writeArrangement();
        Library::Options options;
        options.files = files;
        controller = std::make_unique<DeskController>(
            std::make_unique<Library>(folder, options), DeskSettings {colors, gridShape, enlargeSize},
            [] { return nullptr; }, std::make_unique<DeskWindowsQt>(), world.services());
        return *controller;
    }
    CardWindow* windowOf(const CardID& id)
    {
        DeskCardWindow* window = controller->cardWindow(id);
        return window ? qobject_cast<CardWindow*>(window->widget()) : nullptr;
    }
};

TEST_F(RealWindowsTest, CardWindowsFollowTheDeskAndRetireLater)
{
    putCard("alpha", "# Alpha\n", 0);
    DeskController& c = startReal();
    const CardID alpha(QStringLiteral("alpha"));
    QPointer<CardWindow> window = windowOf(alpha);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(c.stackWindow().widget());
    EXPECT_TRUE(c.stackWindow().widget()->isVisible());

    // Hidden and shown again: a new window around the same view.
    QPointer<CardView> view = window->cardView();
    c.setHidden(true);
    EXPECT_FALSE(window->isVisible());
    c.setHidden(false);
    QPointer<CardWindow> renewed = windowOf(alpha);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed.data(), window.data());
    EXPECT_EQ(renewed->cardView(), view.data());
    EXPECT_TRUE(renewed->isVisible());

    // An outside edit reaches the editor.
    putFile(folder + "/alpha.md", "# Alpha from elsewhere\n");
    c.takeInOutsideChanges();
    EXPECT_EQ(view->editor()->note().header, "Alpha from elsewhere");

    // A card that leaves takes its window with it, deleted on a later turn.
    c.send(ReturnToStack {alpha});
    EXPECT_FALSE(c.cardWindow(alpha));
    EXPECT_FALSE(renewed->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(renewed);
    EXPECT_FALSE(window);
}

} // namespace
} // namespace pinwick::test
