/*
 * Checks which key combinations count as legal, how one is built from a Qt key press, stored,
 * named and explained when refused, and how HotKey claims, swaps and gives up its grab. The
 * shortcut tests call Shortcut directly; two of them first install a key text source, which is
 * shared state and is taken out again when the test ends. The HotKey tests run on an in-memory
 * store and a fake backend: claimCurrent() or choose() ends in claim(), and a press travels back
 * through pressed() to an action counter. A HotKey must have claimed its shortcut before a press
 * can reach it.
 */
#include "settings/Shortcut.h"
#include "settings/HotKey.h"
#include "settings/MemoryDefaultsStore.h"

#include <gtest/gtest.h>
#include <QJsonObject>

#include <map>

using namespace pinwick;

namespace {

// Here option is Alt and command is Super, as the display names expected further down show.
constexpr quint32 ctrl = Shortcut::control, alt = Shortcut::option, shift = Shortcut::shift,
                  super = Shortcut::command;
// X keycodes of the evdev keyboard.
constexpr quint32 keyK = 45, keyP = 33, keyE = 26, keyLeft = 113, keyRight = 114, keyUp = 111, keyDown = 116,
                  keyBackspace = 22, keyDelete = 119, keyTab = 23, keyF13 = 191, keyHome = 110, keyEnd = 115,
                  keyPageUp = 112, keyKeypad7 = 79;

// Installs a key text source for one test.
struct KeyTexts {
    explicit KeyTexts(std::map<quint32, QString> texts)
    {
        // The lambda keeps its own copy of the map, because it is called after the constructor's
        // argument is gone. A code that is not in the map gives an empty string, which leaves the
        // naming code to its own names or to the bare number: 249 becomes "Key 249".
        Shortcut::setKeyText([texts](quint32 code) {
            const auto found = texts.find(code);
            return found == texts.end() ? QString() : found->second;
        });
    }
    // The source is set on the class, not on one Shortcut, so one left behind would change names
    // in later tests. Without a source keycode 45 must read "Key 45", while the tests that install
    // one expect "K".
    ~KeyTexts() { Shortcut::setKeyText(nullptr); }
};

} // namespace

// Alt is enough by itself, Ctrl or Super needs a second modifier, and Shift alone or no modifier
// is refused. On top of that, Ctrl+Shift with an editing key is refused although it has two
// modifiers: Ctrl+Shift+K passes and Ctrl+Shift+Left does not, but adding Alt or Super makes Left
// legal again.
TEST(Shortcut, Legality)
{
    struct {
        quint32 keyCode, modifiers;
        bool legal;
    } cases[] = {
        {keyK, ctrl | alt, true},
        {keyK, shift | super, true},
        {keyK, ctrl | super, true},
        {keyK, super, false},
        {keyK, ctrl, false},
        {keyK, alt, true},
        {keyK, alt | shift, true},
        {keyK, shift, false},
        {keyK, 0, false},
        // Alt edits nothing in Linux text fields.
        {keyLeft, alt, true},
        {keyBackspace, alt | shift, true},
        {keyDelete, alt, true},
        {keyTab, alt, true},
        // Ctrl+Shift with an editing key selects as you type; every such key is kept from the grab.
        {keyLeft, ctrl | shift, false},
        {keyRight, ctrl | shift, false},
        {keyUp, ctrl | shift, false},
        {keyDown, ctrl | shift, false},
        {keyHome, ctrl | shift, false},
        {keyEnd, ctrl | shift, false},
        {keyBackspace, ctrl | shift, false},
        {keyDelete, ctrl | shift, false},
        {keyLeft, ctrl, false},
        // Another key, or one more modifier, edits nothing.
        {keyK, ctrl | shift, true},
        {keyPageUp, ctrl | shift, true},
        {keyLeft, ctrl | alt, true},
        {keyLeft, ctrl | shift | alt, true},
        {keyLeft, ctrl | shift | super, true},
        {keyLeft, shift | super, true},
    };
    // A failing row is named by its keycode in decimal and its modifiers in hex, which is enough
    // to find it in the table.
    for (const auto& c : cases)
        EXPECT_EQ(Shortcut::isLegal(c.keyCode, c.modifiers), c.legal)
            << c.keyCode << " " << std::hex << c.modifiers;
}

// fromEvent() takes the X keycode and Qt's modifier flags and gives a Shortcut only when the
// result is legal, so a caller need not ask isLegal() again.
TEST(Shortcut, FromAKeyPress)
{
    EXPECT_EQ(Shortcut::fromEvent(keyP, Qt::ControlModifier | Qt::AltModifier, false),
        (Shortcut {keyP, ctrl | alt}));
    // The same keys as the case above: the last argument alone turns the press away.
    EXPECT_EQ(Shortcut::fromEvent(keyP, Qt::ControlModifier | Qt::AltModifier, true), std::nullopt);
    // Ctrl with one key breaks the two-modifier rule, so nothing comes back, not even an illegal
    // Shortcut.
    EXPECT_EQ(Shortcut::fromEvent(keyP, Qt::ControlModifier, false), std::nullopt);
    // The keypad flag says where a key sits, not what is held down, so it must drop out. If it
    // stayed in the modifiers, this shortcut would not compare equal to Super+Shift+P.
    EXPECT_EQ(Shortcut::fromEvent(keyP, Qt::MetaModifier | Qt::ShiftModifier | Qt::KeypadModifier, false),
        (Shortcut {keyP, super | shift}));
    // 0x1B00 is 0x1000 + 0x800 + 0x200 + 0x100: four bits for the four real modifiers. The keypad
    // and group switch flags add nothing to it.
    EXPECT_EQ(Shortcut::carbonModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier
                  | Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier),
        0x1B00u);
}

TEST(Shortcut, StoredFormRoundTrips)
{
    for (const Shortcut& shortcut :
        {Shortcut {keyP, ctrl | alt}, Shortcut {keyK, alt | shift}, Shortcut {keyF13, super | shift}}) {
        // Equality covers keycode and modifiers together, so a stored form that lost either one
        // would fail here.
        EXPECT_EQ(Shortcut::fromStored(shortcut.stored()), shortcut);
        // QJsonObject hands out its keys in sorted order, so the list can be compared as it
        // stands. These two names are the stored format, and a change to them also concerns values
        // written earlier.
        EXPECT_EQ(shortcut.stored().toObject().keys(), (QStringList {"keyCode", "modifiers"}));
    }
}

// display() and spoken() share the key's name and the modifier order Ctrl, Alt, Shift, Super. They
// differ in the joining sign and in "Ctrl" against "Control".
TEST(Shortcut, NamesForTheEyeAndTheEar)
{
    // Letters come in lower case and are expected in upper case, "é" as "É" too. Delete is given
    // the control character 0x7F on purpose: such text must be ignored in favour of the key's own
    // name.
    KeyTexts texts({{keyK, "k"}, {keyP, "p"}, {keyE, "é"}, {keyDelete, QString(QChar(0x7f))}, {60, "."}});
    struct {
        Shortcut shortcut;
        const char* display;
        const char* spoken;
    } cases[] = {
        {{keyK, ctrl | alt}, "Ctrl+Alt+K", "Control-Alt-K"},
        {{keyP, ctrl | alt}, "Ctrl+Alt+P", "Control-Alt-P"}, {{keyTab, alt}, "Alt+Tab", "Alt-Tab"},
        {{keyK, ctrl | alt | shift | super}, "Ctrl+Alt+Shift+Super+K", "Control-Alt-Shift-Super-K"},
        {{keyE, alt}, "Alt+É", "Alt-É"}, {{60, alt}, "Alt+.", "Alt-."},
        {{keyLeft, ctrl | alt}, "Ctrl+Alt+←", "Control-Alt-←"},
        {{keyBackspace, ctrl | alt}, "Ctrl+Alt+Backspace", "Control-Alt-Backspace"},
        {{keyF13, ctrl | alt}, "Ctrl+Alt+F13", "Control-Alt-F13"}, {{65, alt}, "Alt+Space", "Alt-Space"},
        {{keyDelete, ctrl | alt}, "Ctrl+Alt+Delete", "Control-Alt-Delete"}, // types a control character
        {{keyHome, ctrl | alt}, "Ctrl+Alt+Home", "Control-Alt-Home"}, // types nothing
        {{keyKeypad7, alt}, "Alt+Keypad 7", "Alt-Keypad 7"}, // not the 7 of the main keys
        {{202, ctrl | alt}, "Ctrl+Alt+F24", "Control-Alt-F24"},
        {{9 + 240, ctrl | alt}, "Ctrl+Alt+Key 249", "Control-Alt-Key 249"}, // unknown, types nothing
    };
    for (const auto& c : cases) {
        // The expected names hold arrows and accented letters as UTF-8 bytes, so they are decoded
        // as such before the comparison.
        EXPECT_EQ(c.shortcut.display(), QString::fromUtf8(c.display));
        EXPECT_EQ(c.shortcut.spoken(), QString::fromUtf8(c.spoken));
    }
    // No modifiers give an empty string, with no stray "+" in it.
    EXPECT_EQ(Shortcut::glyphs(0), QString());
}

TEST(Shortcut, KeysWithoutTextHaveTheNamesOnTheirCaps)
{
    // No keyboard text source: the named keys need none.
    const struct {
        quint32 keyCode;
        const char* name;
    } cases[] = {
        {keyK, "Key 45"},
        {keyTab, "Tab"},
        {keyHome, "Home"},
        {keyEnd, "End"},
        {keyPageUp, "Page Up"},
        {117, "Page Down"},
        {118, "Insert"},
        {keyDelete, "Delete"},
        {107, "Print"},
        {67, "F1"},
        {96, "F12"},
        {keyF13, "F13"},
        {198, "F20"},
        {202, "F24"},
        {90, "Keypad 0"},
        {keyKeypad7, "Keypad 7"},
        {91, "Keypad ."},
        {86, "Keypad +"},
        {82, "Keypad -"},
        {63, "Keypad *"},
        {106, "Keypad /"},
        {104, "Keypad Enter"},
    };
    // Keycode 45 has no name of its own and falls back to "Key 45". The others must come from
    // fixed names, and the keypad keys keep their prefix, so that keycode 79 is not mistaken for
    // the 7 above the letters.
    for (const auto& c : cases)
        EXPECT_EQ(Shortcut::keyName(c.keyCode), QString::fromUtf8(c.name)) << c.keyCode;
}

// refusal() picks one of two explanations. Ctrl with an editing key gets the text about moving and
// deleting, even for Ctrl+Backspace, which also has too few modifiers; the other refusals get the
// general rule.
TEST(Shortcut, RefusalTexts)
{
    KeyTexts texts({{keyK, "k"}});
    struct {
        // Empty when modifiers are held without a key. The text then names just the modifiers, as
        // in "Ctrl+Alt can't be the shortcut."
        std::optional<quint32> keyCode;
        // Qt's flags as a key event carries them, not the bits a Shortcut stores.
        Qt::KeyboardModifiers flags;
        const char* text;
    } cases[] = {
        {keyK, Qt::ControlModifier,
            "Ctrl+K can't be the shortcut. Use Alt with a key, or Ctrl or Super with at least one other "
            "modifier key."},
        {keyLeft, Qt::ControlModifier | Qt::ShiftModifier,
            "Ctrl+Shift+← can't be the shortcut. Ctrl with an arrow, Home, End, Backspace or Delete moves, "
            "selects or deletes as you type."},
        {keyHome, Qt::ControlModifier | Qt::ShiftModifier,
            "Ctrl+Shift+Home can't be the shortcut. Ctrl with an arrow, Home, End, Backspace or Delete "
            "moves, "
            "selects or deletes as you type."},
        {keyBackspace, Qt::ControlModifier,
            "Ctrl+Backspace can't be the shortcut. Ctrl with an arrow, Home, End, Backspace or Delete moves, "
            "selects or deletes as you type."},
        {std::nullopt, Qt::AltModifier,
            "Alt can't be the shortcut. Use Alt with a key, or Ctrl or Super with at least one other "
            "modifier "
            "key."},
        {keyK, Qt::ShiftModifier,
            "Shift+K can't be the shortcut. Use Alt with a key, or Ctrl or Super with at least one other "
            "modifier "
            "key."},
        {std::nullopt, Qt::ControlModifier | Qt::AltModifier,
            "Ctrl+Alt can't be the shortcut. Use Alt with a key, or Ctrl or Super with at least one other "
            "modifier "
            "key."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shortcut::refusal(c.keyCode, c.flags), QString::fromUtf8(c.text));
}

// typedText() tells which text an Alt combination would type. It has an answer for Alt and
// Alt+Shift, and none once Ctrl joins in.
TEST(Shortcut, TypedTextOnlyForAltCombinations)
{
    // Stands in for the keyboard layout with one outcome per key: printable text, a control
    // character, an empty string, and a failed lookup for the rest. The second argument plays no
    // part here.
    const Shortcut::KeyLayout layout = [](quint32 code, quint32) -> std::optional<QString> {
        if (code == keyE)
            return QStringLiteral("´ ");
        if (code == keyK)
            return QStringLiteral("\x01");
        if (code == keyP)
            return QString();
        return std::nullopt;
    };
    // The text comes back whole, with the space after the accent: nothing is trimmed.
    EXPECT_EQ((Shortcut {keyE, alt}).typedText(layout), QStringLiteral("´ "));
    EXPECT_EQ((Shortcut {keyE, alt | shift}).typedText(layout), QStringLiteral("´ "));
    // The layout does have text for this key, so the empty answer comes from the Ctrl modifier and
    // not from the lookup.
    EXPECT_EQ((Shortcut {keyE, ctrl | alt}).typedText(layout), std::nullopt);
    EXPECT_EQ((Shortcut {keyK, alt}).typedText(layout), std::nullopt); // control characters only
    // The lookup succeeds with an empty string, which must count as typing nothing, just like a
    // failed lookup.
    EXPECT_EQ((Shortcut {keyP, alt}).typedText(layout), std::nullopt);
    EXPECT_EQ((Shortcut {keyTab, alt}).typedText(layout), std::nullopt); // failed lookup
    // Without a layout to ask there is no answer, even for a key that would type something.
    EXPECT_EQ((Shortcut {keyE, alt}).typedText(std::nullopt), std::nullopt);
}

// A problem carries no shortcut of its own: the caller passes the one to name, so the same problem
// can be worded for any combination. A refusal also keeps the error number, sign included.
TEST(HotKeyProblem, Texts)
{
    const Shortcut shortcut {keyTab, alt};
    EXPECT_EQ(HotKeyProblem::taken().text(shortcut), "Alt+Tab is already taken.");
    EXPECT_EQ(HotKeyProblem::refused(-2).text(shortcut), "The X server refused Alt+Tab (error -2).");
    EXPECT_EQ(HotKeyProblem::refused(2).text(shortcut), "The X server refused Alt+Tab (error 2).");
    EXPECT_EQ(HotKeyProblem::noDisplay().text(shortcut),
        "Alt+Tab can't work here: global shortcuts need an X11 display.");
}

namespace {

// Grabs in memory; some combinations belong to "another client".
class FakeBackend final : public HotKeyBackend {
public:
    Claim claim(const Shortcut& shortcut, quint32 id) override
    {
        // Counted before the outcome is decided, so refused attempts count too. The tests rely on
        // this to see whether HotKey asked at all.
        ++claims;
        // Comes before the check for other clients, so with refuseAll set the answer is a refusal
        // even for a combination that is also taken.
        if (refuseAll)
            return HotKeyProblem::refused(2);
        if (others.contains(key(shortcut)))
            return HotKeyProblem::taken();
        // The grab is filed under the number that is then returned, and release() needs exactly
        // that number to find it again.
        grabbed[next] = {key(shortcut), id};
        return next++;
    }
    void release(Registration registration) override { grabbed.erase(registration); }

    // A press of whatever holds the combination; whether a handler took it.
    bool press(const Shortcut& shortcut)
    {
        for (const auto& [registration, grab] : grabbed) {
            // Returns right after the handler has run, so the loop does not go on over a map that
            // the handler may have changed.
            if (grab.first == key(shortcut))
                return pressed(grab.second);
        }
        return false;
    }
    bool pressId(quint32 id) { return pressed(id); }

    // Turns a shortcut into a pair of numbers, which has the ordering that std::set needs.
    static std::pair<quint32, quint32> key(const Shortcut& s) { return {s.keyCode, s.modifiers}; }

    std::set<std::pair<quint32, quint32>> others;
    // Registration number to the combination and the id of the HotKey that asked for it. The id is
    // what pressed() takes.
    std::map<Registration, std::pair<std::pair<quint32, quint32>, quint32>> grabbed;
    Registration next = 100;
    int claims = 0;
    bool refuseAll = false;
};

struct HotKeyFixture : testing::Test {
    // The order of these members matters: the HotKey is built from the store and the backend, so
    // it comes last. It is also destroyed first, while the backend and the counter its action
    // writes to still exist.
    std::shared_ptr<MemoryDefaultsStore> store = std::make_shared<MemoryDefaultsStore>();
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    int actions = 0;
    std::unique_ptr<HotKey> hotKey = std::make_unique<HotKey>(
        Preferences(store), [this] { ++actions; }, backend);
};

} // namespace

TEST_F(HotKeyFixture, StartsUnregisteredWithTheStoredShortcut)
{
    // Written after the fixture's HotKey was built. That one keeps the default below, so the
    // stored shortcut is read at construction and not looked up again later.
    store->setValue("Shortcut", (Shortcut {keyK, alt}).stored());
    HotKey stored(
        Preferences(store), [] {}, backend);
    EXPECT_EQ(stored.shortcut(), (Shortcut {keyK, alt}));
    EXPECT_FALSE(stored.isRegistered());
    EXPECT_EQ(stored.id(), hotKey->id() + 1) << "each instance numbers its registrations anew";
    EXPECT_EQ(hotKey->shortcut(), Shortcut::defaultShortcut());
    // Building two HotKeys has claimed nothing; a grab waits for claimCurrent() or choose().
    EXPECT_EQ(backend->claims, 0);
}

TEST_F(HotKeyFixture, StartUpClaimKeepsAProblemAndLeavesTheStoreAlone)
{
    backend->others.insert(FakeBackend::key(Shortcut::defaultShortcut()));
    hotKey->claimCurrent();
    EXPECT_EQ(hotKey->problem(), HotKeyProblem::taken());
    EXPECT_FALSE(hotKey->isRegistered());
    EXPECT_EQ(hotKey->shortcut(), Shortcut::defaultShortcut());
    // Neither the failed claim nor the default shortcut may be written down: an empty store means
    // that the user has not chosen yet.
    EXPECT_TRUE(store->values().isEmpty());

    backend->others.clear();
    hotKey->claimCurrent();
    EXPECT_EQ(hotKey->problem(), std::nullopt);
    EXPECT_TRUE(hotKey->isRegistered());
    // Attempts so far are one refused and one granted. This third call must end before it reaches
    // the backend, or the count would be 3.
    hotKey->claimCurrent();
    EXPECT_EQ(backend->claims, 2) << "a registered shortcut is not claimed again";
}

TEST_F(HotKeyFixture, PressesRunTheActionOnlyForThisInstance)
{
    hotKey->claimCurrent();
    EXPECT_TRUE(backend->press(Shortcut::defaultShortcut()));
    EXPECT_EQ(actions, 1);
    // An id that this HotKey does not hold: the press is reported as not taken, and the counter
    // stays at 1.
    EXPECT_FALSE(backend->pressId(hotKey->id() + 1000));
    EXPECT_EQ(actions, 1);
}

TEST_F(HotKeyFixture, ChooseKeepsTheOldRegistrationWhenTheClaimFails)
{
    hotKey->claimCurrent();
    const Shortcut wanted {keyK, ctrl | alt};
    backend->others.insert(FakeBackend::key(wanted));
    EXPECT_EQ(hotKey->choose(wanted), HotKeyProblem::taken());
    EXPECT_EQ(hotKey->shortcut(), Shortcut::defaultShortcut());
    // The failure goes back to the caller of choose() alone. problem() describes the shortcut in
    // use, and that one still works.
    EXPECT_EQ(hotKey->problem(), std::nullopt);
    EXPECT_TRUE(store->values().isEmpty());
    EXPECT_TRUE(backend->press(Shortcut::defaultShortcut())) << "the old shortcut still works";

    backend->others.clear();
    EXPECT_EQ(hotKey->choose(wanted), std::nullopt);
    EXPECT_EQ(hotKey->shortcut(), wanted);
    EXPECT_EQ(store->value("Shortcut"), wanted.stored());
    EXPECT_EQ(backend->grabbed.size(), 1u) << "the old registration is given up";
    EXPECT_FALSE(backend->press(Shortcut::defaultShortcut()));
    EXPECT_TRUE(backend->press(wanted));
    // One press of the old shortcut before the change and one of the new one after it. The press
    // of the old one after the change added nothing.
    EXPECT_EQ(actions, 2);
}

TEST_F(HotKeyFixture, ChoosingTheSameShortcut)
{
    hotKey->claimCurrent();
    const int claims = backend->claims;
    // A marker that no shortcut would store: if choose() wrote to the store, it would be
    // overwritten.
    store->setValue("Shortcut", "sentinel");
    EXPECT_EQ(hotKey->choose(Shortcut::defaultShortcut()), std::nullopt);
    EXPECT_EQ(backend->claims, claims) << "registered: nothing happens";
    EXPECT_EQ(store->value("Shortcut"), "sentinel");

    // The first call gives up the grab and says so; the second finds nothing to give up.
    EXPECT_TRUE(hotKey->unregister());
    EXPECT_FALSE(hotKey->unregister());
    EXPECT_EQ(hotKey->choose(Shortcut::defaultShortcut()), std::nullopt);
    EXPECT_EQ(backend->claims, claims + 1) << "unregistered: claimed again";
    EXPECT_TRUE(hotKey->isRegistered());
}

TEST_F(HotKeyFixture, AFailedRefusalClearsOnSuccessAndReleasesOnDestruction)
{
    backend->refuseAll = true;
    hotKey->claimCurrent();
    EXPECT_EQ(hotKey->problem(), HotKeyProblem::refused(2));
    backend->refuseAll = false;
    // A success with another shortcut must also clear the problem left by the failed claim at the
    // start.
    EXPECT_EQ(hotKey->choose({keyK, alt}), std::nullopt);
    EXPECT_EQ(hotKey->problem(), std::nullopt);
    // Destroying the HotKey has to release its grab, since the backend is shared and lives on in
    // the fixture.
    hotKey.reset();
    EXPECT_TRUE(backend->grabbed.empty());
    EXPECT_FALSE(backend->pressId(1));
}
