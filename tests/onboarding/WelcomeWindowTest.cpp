/*
 * Checks the welcome window first by itself, then as part of an application start. The window
 * tests build it with callbacks that append each reported choice and each opened address to lists,
 * press its controls and compare the lists. The start-up tests join an AppDelegate to a
 * WelcomeHost over an in-memory store, with recorders standing in for the desk and the tour. There
 * the window goes down on the press but the choice is acted on only in a later turn of the event
 * loop, so events have to be run before the calls and the stored values are compared.
 */
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WelcomeHost.h"

#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "card/ActionButton.h"
#include "settings/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>

using namespace pinwick;

namespace {

// Serves both as the page handed to the windows and as the address termsPage must build from the
// bare host name, so the trailing slash counts.
const QUrl terms(QStringLiteral("https://pinwick.example/terms/"));

struct Shown {
    QList<WelcomeChoice> chosen;
    QList<QUrl> opened;
    // Declared last, so it is destroyed first, while the two lists its callbacks write to still
    // exist.
    std::unique_ptr<WelcomeWindow> window;

    // The callbacks capture this, so a Shown has to stay where it was built; moved elsewhere, its
    // window would still write to the old object's lists. Passing nullopt as the page stands for a
    // build without terms.
    Shown(WelcomeKind kind, bool asksAgreement, std::optional<QUrl> page = terms)
        : window(std::make_unique<WelcomeWindow>(
            WelcomeCopy(QStringLiteral("/home/ann/Documents/Pinwick"), QStringLiteral("/home/ann")), kind,
            asksAgreement, [this](WelcomeChoice c) { chosen << c; }, [this](const QUrl& u) { opened << u; },
            page))
    {
        window->present(false, false);
    }

    // The key goes to the window and not to a button, so the window has to pass Return on to its
    // default button.
    void pressReturn() { QTest::keyClick(window.get(), Qt::Key_Return); }
};

// The default button must exist in every kind of window; the skip button may be null and is then
// left out, so the result holds one or two entries.
std::vector<ActionButton*> buttons(const WelcomeWindow& w)
{
    std::vector<ActionButton*> all {w.defaultButton()};
    if (w.skipButton())
        all.push_back(w.skipButton());
    return all;
}

} // namespace

TEST(WelcomeWindow, TheAgreementHoldsBackEveryButtonUntilTicked)
{
    const struct {
        WelcomeKind kind;
        bool asks;
        QString title;
        bool hasSkip;
        WelcomeChoice pressed;
    } cases[] = {
        {WelcomeKind::fullTour, true, "Start the tour", true, WelcomeChoice::start},
        {WelcomeKind::endOnly, true, "Continue", false, WelcomeChoice::proceed},
        {WelcomeKind::noTour, true, "Continue", false, WelcomeChoice::proceed},
        {WelcomeKind::fullTour, false, "Start the tour", true, WelcomeChoice::start},
        {WelcomeKind::noTour, false, "Continue", false, WelcomeChoice::proceed},
    };
    for (const auto& c : cases) {
        // The pointer difference is the row's index in the table, which a failure message then
        // names.
        SCOPED_TRACE(int(&c - cases));
        Shown shown(c.kind, c.asks);
        WelcomeWindow& w = *shown.window;
        EXPECT_EQ(w.defaultButton()->text(), c.title);
        EXPECT_EQ(w.skipButton() != nullptr, c.hasSkip);
        EXPECT_EQ(w.agreementBox() != nullptr, c.asks);
        EXPECT_EQ(w.termsLink() != nullptr, c.asks);

        // A held-back button is both disabled and drawn at 0.7 of its opacity; checking the two
        // together catches one changing without the other.
        const auto expectEnabled = [&](bool enabled) {
            for (ActionButton* b : buttons(w)) {
                EXPECT_EQ(b->isEnabled(), enabled) << b->text().toStdString();
                EXPECT_DOUBLE_EQ(b->alpha(), enabled ? 1.0 : 0.7);
            }
        };
        if (c.asks) {
            expectEnabled(false);
            // Return reaches the window and the click reaches the button: two separate ways in,
            // and the unticked box has to hold back both.
            shown.pressReturn();
            QTest::mouseClick(w.defaultButton(), Qt::LeftButton);
            EXPECT_TRUE(shown.chosen.isEmpty());
            // Ticked, unticked, then ticked again by a real click: the buttons must follow the box
            // both ways. The block has to end ticked, because the checks after it are shared with
            // the cases that ask nothing.
            w.agreementBox()->setChecked(true);
            expectEnabled(true);
            w.agreementBox()->setChecked(false);
            expectEnabled(false);
            QTest::mouseClick(w.agreementBox(), Qt::LeftButton);
            ASSERT_TRUE(w.agreementBox()->isChecked());
        }
        expectEnabled(true);
        shown.pressReturn();
        // Exactly one entry: presses made while the box was unticked must be dropped, not kept and
        // delivered after the tick.
        EXPECT_EQ(shown.chosen, QList<WelcomeChoice>({c.pressed}));
        if (c.hasSkip) {
            QTest::mouseClick(w.skipButton(), Qt::LeftButton);
            EXPECT_EQ(shown.chosen.last(), WelcomeChoice::skip);
        }
        // The window reports every press and never closes itself.
        EXPECT_TRUE(w.isVisible());
    }
}

TEST(WelcomeWindow, TheTermsLinkOpensThePageAndChangesNothingElse)
{
    Shown shown(WelcomeKind::fullTour, true);
    QTest::mouseClick(shown.window->termsLink(), Qt::LeftButton);
    EXPECT_EQ(shown.opened, QList<QUrl>({terms}));
    // Opening the terms is not agreeing to them, so the box stays unticked and the buttons stay
    // held back.
    EXPECT_FALSE(shown.window->agreementBox()->isChecked());
    EXPECT_FALSE(shown.window->defaultButton()->isEnabled());
    EXPECT_TRUE(shown.chosen.isEmpty());

    // A build without a Terms of Use page asks no agreement the user could not read: no row, the
    // buttons free at once, and the window as short as one reopened from the tour.
    Shown plain(WelcomeKind::fullTour, true, std::nullopt);
    EXPECT_EQ(plain.window->termsLink(), nullptr);
    EXPECT_EQ(plain.window->agreementBox(), nullptr);
    EXPECT_TRUE(plain.window->defaultButton()->isEnabled());
    EXPECT_TRUE(plain.window->skipButton()->isEnabled());
    Shown reopened(WelcomeKind::fullTour, false);
    EXPECT_EQ(plain.window->height(), reopened.window->height());
    plain.pressReturn();
    EXPECT_EQ(plain.chosen, QList<WelcomeChoice>({WelcomeChoice::start}));
}

TEST(WelcomeWindow, TermsPageOnlyForAHostName)
{
    EXPECT_EQ(WelcomeCopy::termsPage(QString("pinwick.example")), terms);
    EXPECT_EQ(WelcomeCopy::termsPage(std::nullopt), std::nullopt);
    // Anything beyond a plain host name gives no page at all instead of a repaired one: a path, a
    // user part, a port, a leading space, a label that begins with a hyphen, or an empty label
    // between two dots.
    for (const char* bad : {"", "pinwick.example/evil", "user@pinwick.example", "pinwick.example:8080", " x",
             "-bad.example", "a..b"})
        EXPECT_EQ(WelcomeCopy::termsPage(QString(bad)), std::nullopt) << bad;
    // This build names no domain.
    EXPECT_EQ(WelcomeCopy::updateDomain(), std::nullopt);
}

TEST(WelcomeWindow, PlacedOnThePrimaryScreenOrAsOnA1440By900One)
{
    // The origin is the window's lower left corner, with y counted upwards. Across, the 446 wide
    // window is centred: (1440 − 446) / 2 = 497, and on the screen starting at 100, 100 + (1512 −
    // 446) / 2 = 633. Upwards, it is the screen's middle + 0.52 × (height − 6) + 3 − height. No
    // screen counts as 1440 by 900 at zero.
    const struct {
        double height;
        std::optional<UpRect> screen;
        UpPoint origin;
    } cases[] = {
        {300, std::nullopt, {497, 306}}, // 450 + 0.52 × 294 + 3 − 300 = 305.88
        {300, UpRect {0, 0, 1440, 900}, {497, 306}},
        {301, UpRect {100, 50, 1512, 982}, {633, 396}}, // 541 + 153.4 + 3 − 301 = 396.4
        {31, UpRect {0, 0, 1440, 901}, {497, 436}}, // 435.5: halves away from zero
        {31, UpRect {-1442, 0, 1441, 901}, {-945, 436}}, // −944.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        EXPECT_EQ(WelcomeWindow::origin(c.height, c.screen), c.origin);
    }
}

TEST(WelcomeWindow, SizedForItsParagraphsAndShorterWithoutTheAgreement)
{
    Shown asking(WelcomeKind::fullTour, true);
    Shown again(WelcomeKind::fullTour, false);
    EXPECT_EQ(asking.window->width(), 446);
    // The agreement's row accounts for the whole difference, 28.
    EXPECT_EQ(asking.window->contentHeight() - again.window->contentHeight(), 28);
    EXPECT_EQ(again.window->height(), again.window->contentHeight());
    // The buttons' row ends 19 above the bottom edge, whatever the fonts are.
    for (const Shown* s : {&asking, &again}) {
        // QRect's right() and bottom() name the last pixel inside, one less than the edge, hence
        // the + 1 in both sums below.
        const QRect button = s->window->defaultButton()->geometry();
        EXPECT_EQ(button.bottom() + 1 + 19, s->window->height());
        EXPECT_EQ(button.right() + 1 + 23, 446);
        EXPECT_GE(button.width(), 120);
    }
}

TEST(WelcomeWindow, TheFolderPathNeverBreaksAfterASlashAndIsSpokenPlainly)
{
    Shown shown(WelcomeKind::noTour, true);
    const QStringList spoken = shown.window->spokenParagraphs();
    const QStringList drawn = shown.window->drawnParagraphs();
    // Stops here on a wrong count, since the checks below index into the lists.
    ASSERT_EQ(spoken.size(), 3);
    EXPECT_TRUE(
        spoken[1].startsWith("Your notes are files. Each card is a Markdown file in ~/Documents/Pinwick."));
    // U+2060 is a zero-width word joiner: placed after each slash it forbids a line break there.
    // It belongs only in the drawn text, so the spoken text is searched for it below.
    EXPECT_TRUE(drawn[1].contains(QString::fromUtf16(u"~/\u2060Documents/\u2060Pinwick.")));
    for (const QString& s : spoken)
        EXPECT_FALSE(s.contains(QChar(0x2060)));
    EXPECT_EQ(spoken[0], WelcomeCopy().intro);
}

namespace {

// The application starting for a new user: the records must wait for the user's press.
struct FirstRun {
    std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
    QStringList calls;
    std::shared_ptr<WelcomeHost> host;
    std::unique_ptr<AppDelegate> delegate;

    explicit FirstRun(QJsonObject stored = {})
    {
        // Replaces the empty store before Preferences is built on it, so the application and the
        // test look at the same object.
        defaults = std::make_shared<MemoryDefaultsStore>(stored);
        // The host is made before the delegate, so the callback has to allow for a delegate that
        // is still null.
        host = std::make_shared<WelcomeHost>(WelcomeHost::Options {
            false, [this] { return delegate && delegate->hasDesk(); }, [] {}, [](const QUrl&) {}, terms, {}});
        AppDelegate::Services services;
        services.startDesk = [this](AppDelegate&, const QString&) -> std::optional<DeskHooks> {
            calls << "desk";
            return DeskHooks {};
        };
        WelcomeHost::fill(host, services.onboarding);
        // Set after fill, so that these recorders are what the delegate gets, whatever fill has
        // put there.
        services.onboarding.beginTour = [this](TourStart start) {
            calls << (start == TourStart::firstPage ? "tour from the first page" : "tour on the last page");
        };
        services.onboarding.presentLessons = [this] { calls << "lessons"; };
        services.statusItem = false;
        services.signals = false;
        delegate = std::make_unique<AppDelegate>(Launch(), Preferences(defaults), services);
    }
};

} // namespace

TEST(WelcomeStartUp, NothingIsRecordedOrStartedUntilThePress)
{
    // The order in calls matters: the desk has to be started before the tour begins. Skipping
    // still begins the tour, but on its last page.
    const struct {
        QJsonObject stored;
        bool skip;
        QStringList calls;
        QJsonObject written;
    } cases[] = {
        {{}, false, {"desk", "tour from the first page"},
            {{"WelcomeSeen", 7}, {"TourSeen", true}, {"WalkthroughSeen", 1}}},
        {{}, true, {"desk", "tour on the last page"},
            {{"WelcomeSeen", 7}, {"TourSeen", true}, {"WalkthroughSeen", 1}}},
        // Seen an older welcome: the full tour is offered again, a newer record is kept.
        {{{"WelcomeSeen", 9}}, false, {"desk", "tour from the first page"},
            {{"WelcomeSeen", 9}, {"TourSeen", true}, {"WalkthroughSeen", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        FirstRun run(c.stored);
        run.delegate->didFinishLaunching();
        WelcomeWindow* window = run.host->window();
        ASSERT_NE(window, nullptr);
        // Runs whatever the launch has queued, so that the empty list below means waiting for the
        // press and not merely work still to come.
        QCoreApplication::processEvents();
        EXPECT_TRUE(run.calls.isEmpty());
        EXPECT_EQ(run.defaults->values(), c.stored);
        EXPECT_FALSE(run.delegate->hasDesk());

        // Ticking the box is not the press.
        window->agreementBox()->setChecked(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(run.defaults->values(), c.stored);

        QTest::mouseClick(c.skip ? window->skipButton() : window->defaultButton(), Qt::LeftButton);
        // Gone at once; the choice is acted on at the next turn.
        EXPECT_FALSE(run.host->isUp());
        EXPECT_TRUE(run.calls.isEmpty());
        // Turns the event loop so that the deferred choice runs; until then the calls are empty.
        QTest::qWait(1);
        QCoreApplication::processEvents();
        EXPECT_EQ(run.calls, c.calls);
        // The expected store is the old one with the new keys laid over it: {WelcomeSeen 9}
        // becomes WelcomeSeen 9, TourSeen true, WalkthroughSeen 1. Comparing whole objects also
        // catches a key nobody expected.
        QJsonObject written = c.stored;
        for (auto it = c.written.begin(); it != c.written.end(); ++it)
            written[it.key()] = it.value();
        EXPECT_EQ(run.defaults->values(), written);
    }
}

TEST(WelcomeStartUp, TheTourGoingBackShowsTheWindowFloatingWithoutTheAgreement)
{
    // With these records the start goes straight to the desk: no window, no tour and no lessons.
    FirstRun run(QJsonObject {{"WelcomeSeen", 7}, {"TourSeen", true}, {"WalkthroughSeen", 2}});
    run.delegate->didFinishLaunching();
    EXPECT_FALSE(run.host->isUp());
    EXPECT_EQ(run.calls, QStringList({"desk"}));

    QList<TourStart> begun;
    // The answer goes to the callback given here, already turned from a choice into a page to
    // start on: skip becomes lastPage.
    run.host->showAgain([&](TourStart s) { begun << s; });
    ASSERT_TRUE(run.host->isUp());
    WelcomeWindow* window = run.host->window();
    EXPECT_EQ(window->agreementBox(), nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::mouseClick(window->skipButton(), Qt::LeftButton);
    QTest::qWait(1);
    EXPECT_EQ(begun, QList<TourStart>({TourStart::lastPage}));
}

// A desk on another folder (-TesselFolder) is welcomed with its own folder, at the start and when
// the tour goes back.
TEST(WelcomeStartUp, TheWindowNamesTheRunsOwnNotesFolder)
{
    // A folder under this home is shortened to ~, while one outside it is shown in full.
    const QString home = pinwick::test::environment().home;
    const struct {
        QString folder;
        QString shown;
    } cases[] = {
        {home + QStringLiteral("/scratch/desk"), QStringLiteral("~/scratch/desk")},
        {QStringLiteral("/srv/team notes"), QStringLiteral("/srv/team notes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        WelcomeHost::Options options;
        options.openUrl = [](const QUrl&) {};
        options.termsPage = terms;
        options.notesFolder = c.folder;
        WelcomeHost host(options);
        const QString said
            = QStringLiteral("Your notes are files. Each card is a Markdown file in ") + c.shown + u'.';
        host.show(WelcomeKind::fullTour, true, [](WelcomeChoice) {});
        ASSERT_TRUE(host.isUp());
        // value(1) gives an empty string when the paragraph is absent, so the check fails instead
        // of reading past the end.
        EXPECT_TRUE(host.window()->spokenParagraphs().value(1).startsWith(said));
        // Called while the first window is still up. The window is fetched from the host again
        // afterwards, as the earlier one may have been replaced.
        host.showAgain([](TourStart) {});
        ASSERT_TRUE(host.isUp());
        EXPECT_TRUE(host.window()->spokenParagraphs().value(1).startsWith(said));
    }
}
