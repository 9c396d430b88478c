/*
 * Checks the small parts the settings window is built from: when a status line speaks, where a
 * button takes clicks, how rows and segments are laid out, and how counts and typed characters are
 * put into words. The widgets are real and are shown or given a size first, because visibility and
 * geometry decide the results. Announcements and clicks are collected in local lists and counters
 * through callbacks.
 */
#include "app/SettingsCopy.h"
#include "app/StatusLine.h"
#include "look/SettingsButton.h"
#include "look/SettingsControl.h"
#include "look/SettingsSidebar.h"
#include "look/SettingsText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace pinwick::test {
namespace {

TEST(StatusLine, AnnouncesOnlyANewStatusWhileItCanBeSeen)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QStringList spoken;
    auto* line = new StatusLine(std::nullopt, [&](const QString& text) { spoken << text; });
    layout->addWidget(line);
    window.show();
    const SettingsStatus warning {SettingsStatus::Kind::warning, QStringLiteral("Careful.")};
    line->show(warning); // the first show is never spoken
    // The same status again is not news, so it stays silent even though the first show is over.
    line->show(warning);
    EXPECT_TRUE(spoken.isEmpty());
    line->show(std::nullopt); // clearing is never spoken
    EXPECT_TRUE(line->isHidden()) << "no status and no resting text";
    // After clearing, this counts as a new status and is spoken as it is; the error that follows
    // gets "Error: " in front.
    line->show(SettingsStatus {SettingsStatus::Kind::neutral, QStringLiteral("Plain.")});
    line->show(SettingsStatus {SettingsStatus::Kind::error, QStringLiteral("Broken.")});
    EXPECT_EQ(spoken, (QStringList {QStringLiteral("Plain."), QStringLiteral("Error: Broken.")}));
    EXPECT_EQ(line->label()->tone(), SettingsStyle::Tone::ink);
    EXPECT_EQ(line->glyphName(), QStringLiteral("xmark.octagon"));

    // Inside a hidden pane nothing is spoken.
    window.hide();
    auto* pane = new QWidget;
    auto* inner = new StatusLine(
        QStringLiteral("Resting."), [&](const QString& text) { spoken << text; }, pane);
    layout->addWidget(pane);
    window.show();
    // Uses up the silent first show, so that the silence checked at the end can only come from the
    // hidden pane.
    inner->show(std::nullopt);
    EXPECT_FALSE(inner->isHidden());
    EXPECT_EQ(inner->label()->text(), QStringLiteral("Resting."));
    EXPECT_EQ(inner->label()->tone(), SettingsStyle::Tone::muted);
    // Hides the parent alone. The line itself was not told to hide, so it has to judge by whether
    // it can really be seen.
    pane->hide();
    spoken.clear();
    inner->show(SettingsStatus {SettingsStatus::Kind::success, QStringLiteral("Saved.")});
    EXPECT_TRUE(spoken.isEmpty());
}

TEST(SettingsButton, ClicksCountWithinTheTargetNotTheMargin)
{
    QWidget window;
    auto* link = new SettingsButton(SettingsButton::Look::link, QStringLiteral("Go"), &window);
    auto* button = new SettingsButton(SettingsButton::Look::button, QStringLiteral("A wide button"), &window);
    link->resize(link->sizeHint());
    // Moved down so that the two buttons do not overlap and each click has one possible receiver.
    button->move(0, 100);
    button->resize(button->sizeHint());
    window.show();
    // The link must be narrower than 24 for the next checks to mean anything: its target is then
    // wider than what is drawn.
    ASSERT_LT(link->controlRect().width(), 24);
    EXPECT_EQ(link->controlRect().height(), 16);
    EXPECT_EQ(link->targetRect().size(), QSize(24, 24));
    int linkClicks = 0, buttonClicks = 0;
    QObject::connect(link, &QAbstractButton::clicked, [&] { ++linkClicks; });
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++buttonClicks; });
    // 10 points above the link's centre still hits it.
    QTest::mouseClick(link, Qt::LeftButton, {}, link->controlRect().center() - QPoint(0, 10));
    EXPECT_EQ(linkClicks, 1);
    // Two points from the left edge is inside the widget but in its margin, outside the target, so
    // the click must not count.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, button->height() / 2));
    EXPECT_EQ(buttonClicks, 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->controlRect().center());
    EXPECT_EQ(buttonClicks, 1);
}

TEST(SettingsControl, RowsAndSegments)
{
    auto* single = new SettingsButton(SettingsButton::Look::button, QStringLiteral("One"));
    std::unique_ptr<QWidget> split(SettingsControl::row({single}, SettingsControl::RowAlignment::split));
    split->adjustSize();
    // The row is wider than the column by two insets, and its first button starts at the very
    // edge.
    EXPECT_EQ(split->width(), SettingsStyle::columnWidth + 2 * SettingsStyle::inset);
    EXPECT_EQ(single->x(), 0);

    SettingsControl::Segments segments
        = SettingsControl::segments({QStringLiteral("Top"), QStringLiteral("Bottom")});
    std::unique_ptr<QWidget> row(segments.row);
    row->resize(row->sizeHint());
    row->show();
    ASSERT_EQ(segments.buttons.size(), 2);
    EXPECT_EQ(segments.buttons[0]->look(), SettingsButton::Look::segmentLeading);
    EXPECT_EQ(segments.buttons[1]->look(), SettingsButton::Look::segmentTrailing);
    // The drawn controls meet edge to edge.
    const QRect first = segments.buttons[0]->controlRect().translated(segments.buttons[0]->pos());
    const QRect second = segments.buttons[1]->controlRect().translated(segments.buttons[1]->pos());
    // QRect::right() is the last column inside the rectangle, left + width - 1, hence the 1 added
    // here.
    EXPECT_EQ(first.right() + 1, second.left());
    // A segmented choice is one choice.
    segments.buttons[0]->click();
    segments.buttons[1]->click();
    EXPECT_FALSE(segments.buttons[0]->isChecked());
    EXPECT_TRUE(segments.buttons[1]->isChecked());
}

// No count gives an empty text, while zero is a real count and is spoken. The singular is for 1
// alone.
TEST(SettingsSidebar, SpeaksCounts)
{
    EXPECT_EQ(SettingsSidebar::spokenCount(std::nullopt), QString());
    EXPECT_EQ(SettingsSidebar::spokenCount(0), QStringLiteral("0 cards"));
    EXPECT_EQ(SettingsSidebar::spokenCount(1), QStringLiteral("1 card"));
    EXPECT_EQ(SettingsSidebar::spokenCount(12), QStringLiteral("12 cards"));
}

TEST(SettingsCopy, NamesTypedCharacters)
{
    // A non-breaking space is white space too, so it needs its own answer ahead of the general "a
    // space".
    EXPECT_EQ(
        SettingsCopy::Shortcut::character(QString(QChar(0x00A0))), QStringLiteral("a non-breaking space"));
    EXPECT_EQ(SettingsCopy::Shortcut::character(QString()), QStringLiteral("a space"));
    // An ordinary space and an em space: text made up of white space is called a space, whatever
    // kinds it holds.
    EXPECT_EQ(SettingsCopy::Shortcut::character(QStringLiteral(" \u2003")), QStringLiteral("a space"));
    EXPECT_EQ(SettingsCopy::Shortcut::character(QStringLiteral("ø")), QStringLiteral("“ø”"));
}

} // namespace
} // namespace pinwick::test
