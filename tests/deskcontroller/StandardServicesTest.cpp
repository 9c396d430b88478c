// The services the shipped desk runs with, as far as they can be seen offscreen.

#include "desk/DeskController.h"
#include "FakeDesk.h"
#include "FileHelpers.h"
#include "store/Rescue.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace pinwick;
using namespace pinwick::test;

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

// A folder with exactly this mode.
void makeMode(const QString& folder, mode_t mode)
{
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
}

// An environment variable set for a while.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_was(qgetenv(name))
        , m_set(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentVariable()
    {
        if (m_set)
            qputenv(m_name, m_was);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_was;
    bool m_set;
};

// Kept cards go only where nobody else can read them or put a file in their place: a folder of ours in
// the shared temporary folder is one only when it is a real folder, ours, with no access for others.
// The state folder follows the XDG rule that a relative path is ignored.
TEST(StandardDeskServices, RescuePlacesArePrivate)
{
    const QString home = environment().home;
    const QString own = QStringLiteral("/pinwick-") + QString::number(::geteuid());
    const struct {
        const char* name;
        QByteArray stateHome; // $XDG_STATE_HOME
        std::function<void(const QString& tmp)> make; // what stands at <tmp>/pinwick-<uid>
        bool aPlace; // whether it is a place for kept cards
        QString state; // the first place
    } cases[] = {
        {"a private folder of ours", home.toUtf8() + "/state",
            [&](const QString& tmp) { makeMode(tmp + own, 0700); }, true, home + "/state/pinwick"},
        {"a link to a private folder of ours", {},
            [&](const QString& tmp) {
                const QString target = makeFolder("elsewhere");
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0700), 0);
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                              QFile::encodeName(tmp + own).constData()),
                    0);
            },
            false, home + "/.local/state/pinwick"},
        {"a folder anyone may write in (0777)", {}, [&](const QString& tmp) { makeMode(tmp + own, 0777); },
            false, home + "/.local/state/pinwick"},
        {"a folder its group may read (0750)", {}, [&](const QString& tmp) { makeMode(tmp + own, 0750); },
            false, home + "/.local/state/pinwick"},
        {"another user's folder", {},
            [&](const QString& tmp) {
                makeMode(tmp + own, 0700);
                // Only root can give a folder away; others see this row as the private one of theirs.
                if (::geteuid() == 0) {
                    ASSERT_EQ(::chown(QFile::encodeName(tmp + own).constData(), 65534, 65534), 0);
                }
            },
            ::geteuid() != 0, home + "/.local/state/pinwick"},
        {"a relative XDG_STATE_HOME is ignored", "state",
            [&](const QString& tmp) { makeMode(tmp + own, 0700); }, true, home + "/.local/state/pinwick"},
        {"a file in its place", {}, [&](const QString& tmp) { putFile(tmp + own, "taken"); }, false,
            home + "/.local/state/pinwick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tmp = makeFolder("tmp");
        c.make(tmp);
        const auto before = QFileInfo(tmp + own);
        const EnvironmentVariable temporary("TMPDIR", QFile::encodeName(tmp));
        const EnvironmentVariable state("XDG_STATE_HOME", c.stateHome);
        const DeskServices services = DeskServices::standard();
        for (const bool writing : {true, false}) {
            const QStringList places = services.rescuePlaces(writing);
            ASSERT_FALSE(places.isEmpty());
            EXPECT_EQ(places.first(), c.state);
            EXPECT_EQ(places.contains(tmp + own), c.aPlace) << places.join(", ").toStdString();
        }
        // Whatever stands there, an end has a last place: a folder of a fresh name beside it, made only
        // when reached.
        EXPECT_EQ(services.rescuePlaces(true).last(), tmp + own + "-XXXXXX");
        EXPECT_FALSE(services.rescuePlaces(false).contains(tmp + own + "-XXXXXX"));
        // Left as it was.
        const QFileInfo after(tmp + own);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.permissions(), before.permissions());
        EXPECT_EQ(after.ownerId(), before.ownerId());
    }
}

// A start looks for kept cards in every place an earlier end may have put them, whichever place it would
// choose now: the runtime folder goes with the session, the folder in /tmp with a reboot, and the state
// folder with $XDG_STATE_HOME. A folder others may write in is never read: its cards could be anybody's.
TEST(StandardDeskServices, KeptCardsComeBackFromWhereverAnEndKeptThem)
{
    const QString own = QStringLiteral("/pinwick-") + QString::number(::geteuid());
    const struct {
        const char* name;
        // Makes the place where the end kept the cards and returns it (one ending in XXXXXX is made fresh).
        std::function<QString(const QString& home, const QString& tmp, const QString& runtime)> place;
        QByteArray stateHome; // $XDG_STATE_HOME at the start
        bool back;
    } cases[] = {
        {"the cache folder in the home, when the folder in /tmp was another user's",
            [](const QString& home, const QString&, const QString&) {
                makeMode(home + "/.cache", 0700);
                makeMode(home + "/.cache/pinwick", 0700);
                return home + "/.cache/pinwick";
            },
            {}, true},
        {"ours in the temporary folder",
            [&](const QString&, const QString& tmp, const QString&) {
                makeMode(tmp + own, 0700);
                return tmp + own;
            },
            {}, true},
        {"the state folder of an end without XDG_STATE_HOME",
            [](const QString&, const QString&, const QString&) {
                const QString state = QDir::homePath() + "/.local/state/pinwick";
                EXPECT_TRUE(QDir().mkpath(state));
                return state;
            },
            makeFolder("state elsewhere").toUtf8(), true},
        {"a cache folder anyone may write in (0777)",
            [](const QString& home, const QString&, const QString&) {
                makeMode(home + "/.cache", 0700);
                makeMode(home + "/.cache/pinwick", 0777);
                return home + "/.cache/pinwick";
            },
            {}, false},
        {"the runtime folder /run/user/<uid>",
            [](const QString&, const QString&, const QString& runtime) { return runtime; }, {}, true},
        {"a folder of a fresh name in the temporary folder, when every other place failed",
            [&](const QString&, const QString& tmp, const QString&) {
                putFile(tmp + own, "another user's name"); // a name taken
                return tmp + own + "-XXXXXX";
            },
            {}, true},
        {"a folder of a fresh name's shape that others may write in (0777)",
            [&](const QString&, const QString& tmp, const QString&) {
                makeMode(tmp + own + "-a1b2c3", 0777);
                return tmp + own + "-a1b2c3";
            },
            {}, false},
        {"a folder of a fresh name's shape that is another user's",
            [&](const QString&, const QString& tmp, const QString&) {
                makeMode(tmp + own + "-a1b2c3", 0700);
                // Only root can give a folder away; others see the private one of theirs.
                if (::geteuid() == 0) {
                    EXPECT_EQ(::chown(QFile::encodeName(tmp + own + "-a1b2c3").constData(), 65534, 65534), 0);
                }
                return tmp + own + "-a1b2c3";
            },
            {}, ::geteuid() != 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = makeFolder("home");
        const QString tmp = makeFolder("tmp");
        // Where /run/user/<uid> would be: made by the system, private.
        const QString runtime = makeFolder("run-user");
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        const EnvironmentVariable temporary("TMPDIR", QFile::encodeName(tmp));
        const EnvironmentVariable state("XDG_STATE_HOME", c.stateHome);
        const QString place = c.place(home, tmp, runtime);
        DeskFixture fixture;
        fixture.putCard("alpha", "# Alpha\n", 0);
        const Rescue::Card unsaved {
            CardID("alpha"), noteOf("# Alpha\n\nnew words\n"), CardColor::teal, QString("# Alpha\n")};
        const std::optional<QString> kept
            = Rescue(fixture.folder, fixture.files).keep({unsaved}, {place}, QDateTime::currentDateTime());
        ASSERT_TRUE(kept);

        fixture.world.rescuePlaces = DeskServices::rescuePlacesToLook(home, runtime);
        DeskController& desk = fixture.start();
        fixture.world.runLater();
        const Card* alpha = desk.desk().card(CardID("alpha"));
        ASSERT_TRUE(alpha);
        EXPECT_EQ(alpha->note.markdown(), c.back ? "# Alpha\n\nnew words\n" : "# Alpha\n");
        fixture.world.advance(2000);
        EXPECT_EQ(QFile::exists(*kept), !c.back) << "let go of once its card is saved, else left alone";
        QFile::remove(*kept);
    }
    // Looking makes nothing.
    const QString home = makeFolder("home");
    DeskServices::rescuePlacesToLook(home);
    EXPECT_FALSE(QFileInfo::exists(home + "/.cache"));
}

} // namespace
