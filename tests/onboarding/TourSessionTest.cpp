#include "onboarding/TourSession.h"

#include "onboarding/TourScript.h"

#include "FakeDesk.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;
using namespace pinwick::commands;

namespace {

// The window side as the session sees it: a record of what it was asked.
class RecordingScreen final : public TourScreen {
public:
    struct Shown {
        TourScene scene;
        bool takesKey;
    };
    void setOnInput(std::function<void(TourInput)> onInput) override { input = std::move(onInput); }
    void show(const TourScene& scene, bool takesKey) override { shows.append({scene, takesKey}); }
    void hide() override { ++hides; }
    QSizeF panelSize(const HintCard& card, double width) override
    {
        return QSizeF(width + 6, card.more && card.moreShown ? 300 : 180);
    }

    std::function<void(TourInput)> input;
    QList<Shown> shows;
    int hides = 0;
};

const QDateTime noon(QDate(2024, 3, 7), QTime(12, 0));

class TourSessionTest : public ::testing::Test, public DeskFixture {
protected:
    void SetUp() override
    {
        putCard(u"alpha"_s, u"Alpha"_s);
        putCard(u"beta"_s, u"Beta"_s);
        putCard(u"gamma"_s, u"Gamma"_s, 0);
        start();
        world.runLater();

        TourSources s = TourSources::live(
            *controller, nullptr, folder, [this] { ++lessons; }, [this] { ++welcomes; },
            [this](bool running) { told.append(running); });
        // The stand-in windows have no ribbon to measure: the ribbon, the badge
        // and the arranger are played here, everything else is the live desk's.
        s.world = [this] {
            TourWorld world(controller->desk(), controller->grid(), controller->visibility(),
                ShortcutReading {u"Ctrl+Alt+P"_s, true}, arrangerOpen);
            world.notesFolder = folder;
            return world;
        };
        const Measuring live = s.measure;
        s.measure = [this, live](const Measure& m) -> std::optional<UpRect> {
            ++measured;
            const UpRect stack = controller->stackWindow().placed();
            switch (m.which()) {
            case Measure::Case::control:
                return UpRect {stack.x + 10 + 24 * int(m.ribbonControl()), stack.maxY() - 34, 20, 20};
            case Measure::Case::countBadge:
                return UpRect {stack.maxX() - 40, stack.maxY() - 34, 24, 20};
            default:
                return live(m);
            }
        };
        s.closeArranger = [this] {
            if (arrangerOpen)
                ++arrangerCloses;
            arrangerOpen = false;
        };
        s.isActive = [this] { return active; };
        s.openNotesFolder = [this] {
            ++folders;
            return folderOpens;
        };
        const auto watch = s.watch;
        s.watch = [this, watch](TourSources::Send send) {
            ++watches;
            return watch(std::move(send));
        };
        s.holdHover = [this, hold = s.holdHover](const QSet<CardID>& ids) {
            holds.append(ids);
            hold(ids);
        };
        auto recording = std::make_unique<RecordingScreen>();
        screen = recording.get();
        session = std::make_unique<TourSession>(std::move(s), std::move(recording));
    }

    void TearDown() override { session.reset(); }

    TourPhase phase() const { return session->flow().stop.value().phase; }
    const HintCard& card() const { return screen->shows.last().scene.card; }
    CardID pageCard() const { return controller->desk().stack()[controller->desk().selection()].id; }
    // The panel's buttons.
    void press(TourInput input) { screen->input(input); }

    std::unique_ptr<TourSession> session;
    RecordingScreen* screen = nullptr;
    bool arrangerOpen = false;
    bool active = true;
    int arrangerCloses = 0;
    int lessons = 0;
    int welcomes = 0;
    int folders = 0;
    bool folderOpens = true;
    int watches = 0;
    int measured = 0;
    QList<bool> told;
    QList<QSet<CardID>> holds;
};

} // namespace

TEST_F(TourSessionTest, AWholeTourOnTheDeskEndsOnTheLastPageAndFinishes)
{
    session->receive(TourInput::begin(TourStart::firstPage));
    EXPECT_EQ(phase(), TourPhase::stack);
    EXPECT_EQ(told, QList<bool> {true});
    ASSERT_FALSE(screen->shows.isEmpty());
    EXPECT_EQ(card().page, 1);
    EXPECT_EQ(card().pageCount, 8);
    EXPECT_FALSE(screen->shows.last().takesKey);

    // Page 2: the stack turns to its blank page by itself; the desk's own settle meanwhile is ignored.
    press(TourInput::next());
    EXPECT_EQ(phase(), TourPhase::typeOnBlank);
    EXPECT_TRUE(controller->desk().showsBlankPage());
    EXPECT_EQ(card().footer, PhaseScript::Footer::backOnly);

    controller->send(WriteBlank {noteOf(u"Hello"_s), noon});
    EXPECT_EQ(phase(), TourPhase::clickPop);
    // The page's card keeps its hover buttons for the ring.
    EXPECT_EQ(controller->heldHover, QSet<CardID> {pageCard()});
    ASSERT_EQ(screen->shows.last().scene.pointing.rings.size(), 1);

    controller->send(Pop {});
    EXPECT_EQ(phase(), TourPhase::afterPop);
    EXPECT_TRUE(controller->heldHover.isEmpty());

    // Page 3: a new card, then typing in it.
    press(TourInput::next());
    EXPECT_EQ(phase(), TourPhase::clickNew);
    controller->send(New {noon});
    EXPECT_EQ(phase(), TourPhase::typeIn);

    // Page 4: hiding and showing everything.
    press(TourInput::next());
    EXPECT_EQ(phase(), TourPhase::clickHide);
    controller->setHidden(true);
    EXPECT_EQ(phase(), TourPhase::clickShow);
    controller->setHidden(false);
    EXPECT_EQ(phase(), TourPhase::allBack);

    // Page 5: both reader cards back to the stack, then a flip.
    press(TourInput::next());
    EXPECT_EQ(phase(), TourPhase::stackCards);
    const ReaderCards readers = session->flow().readers;
    ASSERT_TRUE(readers.popped && readers.made);
    EXPECT_EQ(controller->heldHover, (QSet<CardID> {*readers.popped, *readers.made}));
    controller->send(ReturnToStack {*readers.popped});
    EXPECT_EQ(phase(), TourPhase::stackCards);
    controller->send(ReturnToStack {*readers.made});
    EXPECT_EQ(phase(), TourPhase::flipCards);
    controller->send(FlipStack {Direction::next});

    // Page 6: the arranger opens.
    EXPECT_EQ(phase(), TourPhase::arrange);
    arrangerOpen = true;
    session->receive(TourInput::deskSettled());
    EXPECT_EQ(phase(), TourPhase::arrangeOpen);
    EXPECT_EQ(arrangerCloses, 0);

    // Next closes the arranger before the flow sees it.
    press(TourInput::next());
    EXPECT_EQ(arrangerCloses, 1);
    EXPECT_FALSE(arrangerOpen);
    EXPECT_EQ(phase(), TourPhase::follow);

    // The last page takes the keyboard once.
    press(TourInput::next());
    EXPECT_EQ(phase(), TourPhase::done);
    EXPECT_TRUE(session->flow().isOnLastPage());
    EXPECT_EQ(card().page, 8);
    EXPECT_EQ(card().footer, PhaseScript::Footer::backAndStartUsing);
    EXPECT_TRUE(screen->shows.last().takesKey);
    press(TourInput::more());
    EXPECT_FALSE(screen->shows.last().takesKey);
    EXPECT_EQ(watches, 1);
    EXPECT_EQ(told, QList<bool> {true});

    press(TourInput::finish());
    EXPECT_FALSE(session->flow().stop);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(screen->hides, 1);
    EXPECT_EQ(told, (QList<bool> {true, false}));
    EXPECT_FALSE(controller->onSettle);
    // Nothing reaches an ended tour.
    const qsizetype shows = screen->shows.size();
    controller->send(New {noon});
    EXPECT_EQ(screen->shows.size(), shows);
}

// The last page names the folder the desk was started on, not the default one.
TEST_F(TourSessionTest, TheLiveWorldNamesTheDesksOwnFolder)
{
    const TourSources live = TourSources::live(*controller, nullptr, folder, {}, {}, {});
    const TourWorld world = live.world();
    EXPECT_EQ(world.notesFolder, folder);
    const HintCard last = Stop {TourPhase::done, Reading::fresh(), false}.card(world);
    ASSERT_TRUE(last.more);
    EXPECT_TRUE(last.more->spoken().contains(folder + u", and this button opens the folder."_s));
}

TEST_F(TourSessionTest, AnUnchangedDeskShowsNothingNewAndTheSideIsKeptOnOnePage)
{
    session->receive(TourInput::begin(TourStart::lastPage));
    const qsizetype shows = screen->shows.size();
    session->receive(TourInput::deskSettled());
    controller->send(ShowStacked {controller->desk().stack().first().id});
    EXPECT_EQ(screen->shows.size(), shows);

    // The more text would make the panel too tall to stand above, so the page stands it where the
    // open panel fits too. More grows it upwards from where it stands: its link and buttons stay under
    // the pointer, so the next click lands on the panel, not on the desk.
    const Pointing closed = screen->shows.last().scene.pointing;
    EXPECT_NE(closed.notch.side, Side::above);
    press(TourInput::more());
    EXPECT_EQ(screen->shows.size(), shows + 1);
    const Pointing open = screen->shows.last().scene.pointing;
    EXPECT_EQ(open.notch.side, closed.notch.side);
    EXPECT_EQ(open.panel.x, closed.panel.x);
    EXPECT_EQ(open.panel.y, closed.panel.y);
    EXPECT_EQ(open.panel.width, closed.panel.width);
    EXPECT_EQ(open.panel.height, 300);
    // The notch still points where it pointed.
    EXPECT_EQ(open.panel.maxY() - 3 - open.notch.at, closed.panel.maxY() - 3 - closed.notch.at);
    press(TourInput::more());
    EXPECT_EQ(screen->shows.last().scene.pointing, closed);
    // Another page chooses afresh: the arranging page has no more text, and its panel stands above.
    press(TourInput::back());
    press(TourInput::back());
    EXPECT_EQ(TourScript::page(phase()), 6);
    EXPECT_EQ(screen->shows.last().scene.pointing.notch.side, Side::above);
}

TEST_F(TourSessionTest, ArrangerLeftOpenIsClosedWhenAPhaseWaitsForItToOpen)
{
    session->receive(TourInput::begin(TourStart::firstPage));
    arrangerOpen = true;
    press(TourInput::more());
    EXPECT_TRUE(arrangerOpen) << "more leaves it open";
    arrangerOpen = false;
    press(TourInput::skip());
    press(TourInput::back());
    ASSERT_EQ(phase(), TourPhase::follow);

    // Back to a page whose stack is empty; a card coming back while the arranger
    // is open leads to the phase that waits for it to open.
    controller->send(Pop {});
    controller->send(Pop {});
    ASSERT_TRUE(controller->desk().stack().isEmpty());
    press(TourInput::back());
    EXPECT_EQ(phase(), TourPhase::arrangeEmpty);
    arrangerOpen = true;
    controller->send(ReturnToStack {controller->desk().popped().first().card.id});
    EXPECT_EQ(phase(), TourPhase::arrange);
    EXPECT_FALSE(arrangerOpen);
    EXPECT_EQ(arrangerCloses, 1);
}

TEST_F(TourSessionTest, TheLastPageTakesTheKeyboardOnlyWhileActive)
{
    active = false;
    session->receive(TourInput::begin(TourStart::lastPage));
    EXPECT_EQ(phase(), TourPhase::done);
    EXPECT_FALSE(screen->shows.last().takesKey);
    active = true;
    press(TourInput::back());
    EXPECT_FALSE(screen->shows.last().takesKey);
    press(TourInput::next());
    EXPECT_EQ(phase(), TourPhase::done);
    EXPECT_TRUE(screen->shows.last().takesKey);
}

TEST_F(TourSessionTest, BeginTwiceKeepsOneObservationAndEndingReleasesHoverOnce)
{
    session->receive(TourInput::begin(TourStart::firstPage));
    press(TourInput::next());
    controller->send(WriteBlank {noteOf(u"Hello"_s), noon});
    ASSERT_EQ(phase(), TourPhase::clickPop);
    session->receive(TourInput::begin(TourStart::lastPage));
    EXPECT_EQ(watches, 1);
    EXPECT_EQ(holds.last(), QSet<CardID> {});
    const qsizetype releases = std::count(holds.begin(), holds.end(), QSet<CardID> {});

    // Back from the first page goes to the welcome window and ends the tour.
    session->receive(TourInput::begin(TourStart::firstPage));
    press(TourInput::back());
    EXPECT_EQ(welcomes, 1);
    EXPECT_FALSE(session->flow().stop);
    EXPECT_EQ(std::count(holds.begin(), holds.end(), QSet<CardID> {}), releases);
    EXPECT_EQ(told, (QList<bool> {true, false}));
}

TEST_F(TourSessionTest, InputsBeforeAnyTourReportNothing)
{
    for (TourInput input : {TourInput::next(), TourInput::deskSettled(), TourInput::openLessons()})
        session->receive(input);
    controller->send(New {noon});
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(screen->shows.isEmpty());
    EXPECT_EQ(watches, 0);
    EXPECT_EQ(measured, 0);
}

TEST_F(TourSessionTest, LessonsFromTheLastPageEndTheTour)
{
    session->receive(TourInput::begin(TourStart::lastPage));
    session->receive(TourInput::openLessons());
    EXPECT_EQ(lessons, 1);
    EXPECT_FALSE(session->flow().stop);
    EXPECT_EQ(screen->hides, 1);
}

// With no file manager the press is not lost: the panel under the pointer says where the notes are,
// and the next press ends the tour without trying again.
TEST_F(TourSessionTest, StartUsingWithNothingToShowTheFolderSaysSoOnTheLastPage)
{
    folderOpens = false;
    session->receive(TourInput::begin(TourStart::lastPage));
    const HintCard before = card();
    press(TourInput::finish());
    EXPECT_EQ(folders, 1);
    ASSERT_TRUE(session->flow().stop);
    EXPECT_EQ(phase(), TourPhase::done);
    EXPECT_EQ(screen->hides, 0);
    EXPECT_EQ(told, QList<bool> {true});
    EXPECT_EQ(card().title, before.title);
    EXPECT_EQ(card().footer, PhaseScript::Footer::backAndStartUsing);
    ASSERT_TRUE(card().body);
    EXPECT_EQ(card().body->spoken(),
        u"No file manager could open "_s + folder + u". Each card is a Markdown file there."_s);
    // The line stays while the rest of the page is read.
    press(TourInput::more());
    EXPECT_TRUE(card().moreShown);
    EXPECT_EQ(card().body->spoken(),
        u"No file manager could open "_s + folder + u". Each card is a Markdown file there."_s);

    press(TourInput::finish());
    EXPECT_EQ(folders, 1);
    EXPECT_FALSE(session->flow().stop);
    EXPECT_EQ(screen->hides, 1);
    EXPECT_EQ(told, (QList<bool> {true, false}));

    // A later tour tries again.
    session->receive(TourInput::begin(TourStart::lastPage));
    EXPECT_EQ(card().body, before.body);
    press(TourInput::finish());
    EXPECT_EQ(folders, 2);
}

TEST(TourSessionLayout, PanelWidthFollowsTheGrid)
{
    struct Case {
        double width;
        GridShape shape;
        double expected;
    } cases[] = {
        {1512, GridShape::standard, 364},
        {1300, GridShape::standard, 364},
        {1290, GridShape::bigger, 295}, // round(322.5) - 28, the half rounded up
        {1280, GridShape::standard, 240}, // 228 is too narrow
        {1000, GridShape::bigger, 240},
    };
    for (const Case& c : cases) {
        const Grid grid(Screen {UpRect {0, 0, c.width, 900}, UpRect {0, 0, c.width, 880}}, c.shape);
        EXPECT_EQ(TourSession::panelWidth(grid), c.expected) << c.width;
    }
}
