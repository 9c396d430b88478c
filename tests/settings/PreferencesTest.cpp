/*
 * Checks how settings are read from and written to a defaults store, first through Preferences and
 * then through the setting classes on top of it, which remember a value and tell a listener about
 * changes. Decoding tests put raw JSON under a key and expect the default, or nothing, when its
 * type or range is wrong; writing tests look at the raw value left in the store. Preferences
 * without a store gives fixed values and writes nothing. The current text size and XDG_CONFIG_HOME
 * belong to the whole process, so tests that change them put them back.
 */
#include "settings/Preferences.h"
#include "handoff/SettingsPath.h"
#include "settings/CardColorsSetting.h"
#include "settings/EnlargeSizeSetting.h"
#include "settings/FileDefaultsStore.h"
#include "settings/GridShapeSetting.h"
#include "settings/LessonsProgress.h"
#include "settings/MemoryDefaultsStore.h"
#include "settings/TextSizeSetting.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace pinwick;

namespace {

// An undefined value leaves the key out altogether, so one table can hold both bad values and a
// missing key.
std::shared_ptr<MemoryDefaultsStore> storeWith(const QString& key, const QJsonValue& value)
{
    auto store = std::make_shared<MemoryDefaultsStore>();
    if (!value.isUndefined())
        store->setValue(key, value);
    return store;
}

// Undefined has to be asked for: a default-constructed QJsonValue is null, which would be stored
// as a value.
const QJsonValue absent(QJsonValue::Undefined);

// A config folder of the test's own while it lives, so that no test sees
// another's settings file.
class OwnConfigHome {
public:
    OwnConfigHome()
        : previous_(qgetenv("XDG_CONFIG_HOME"))
        , folder_(test::makeFolder(QStringLiteral("config")))
    {
        // Runs after previous_ has been initialised, so the old value is saved before it is
        // replaced. Paths worked out earlier still point to the old folder, so a test creates this
        // object first.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_));
    }
    ~OwnConfigHome() { qputenv("XDG_CONFIG_HOME", previous_); }
    const QString& folder() const { return folder_; }

private:
    QByteArray previous_;
    QString folder_;
};

} // namespace

TEST(Preferences, TextSizeDecoding)
{
    // Names must match exactly, including case. Everything else reads as standard, the same as a
    // missing key or no store.
    struct {
        QJsonValue stored;
        TextSize expected;
    } cases[] = {
        {"small", TextSize::small},
        {"standard", TextSize::standard},
        {"large", TextSize::large},
        {absent, TextSize::standard},
        {"Large", TextSize::standard},
        {"huge", TextSize::standard},
        {2, TextSize::standard},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Preferences(storeWith("TextSize", c.stored)).textSize(), c.expected)
            << c.stored.toString().toStdString();
    EXPECT_EQ(Preferences().textSize(), TextSize::standard);
}

TEST(Preferences, ShortcutDecodingAndStoredForm)
{
    const Shortcut fallback = Shortcut::defaultShortcut();
    EXPECT_EQ(fallback, (Shortcut {33, Shortcut::control | Shortcut::option}));
    // The object is taken or refused as a whole: one bad member gives the complete fallback, not a
    // mix of stored and default parts. Unknown modifier bits are the exception, since they are
    // masked off: 0x10800 becomes 0x0800. The value 4294967296 is 2 to the power 32, one more than
    // 32 bits can hold, so it must be refused before any narrowing turns it into 0.
    struct {
        QJsonValue stored;
        Shortcut expected;
    } cases[] = {
        {QJsonObject {{"keyCode", 40}, {"modifiers", 0x0800}}, {40, 0x0800}},
        {QJsonObject {{"keyCode", 40}, {"modifiers", 0x10800}}, {40, 0x0800}}, // extra bit dropped
        {QJsonObject {{"keyCode", -1}, {"modifiers", 0x0800}}, fallback},
        {QJsonObject {{"keyCode", 40}, {"modifiers", 0x0100}}, fallback}, // not legal
        {QJsonObject {{"keyCode", 40}}, fallback},
        {QJsonObject {{"keyCode", "40"}, {"modifiers", 0x0800}}, fallback},
        {QJsonObject {{"keyCode", 40.5}, {"modifiers", 0x0800}}, fallback},
        {QJsonObject {{"keyCode", 40}, {"modifiers", 0x0800}, {"note", "x"}}, fallback},
        {QJsonObject {{"keyCode", 40}, {"modifiers", 4294967296.0}}, fallback},
        {QJsonObject {{"keyCode", 70000}, {"modifiers", 0x1800}}, fallback}, // no key can be pressed
        {QJsonArray {40, 0x0800}, fallback},
        {absent, fallback},
    };
    for (const auto& c : cases) {
        // A JSON document can hold an array or an object but not a bare value, so the value is
        // wrapped in an array to print it.
        EXPECT_EQ(Preferences(storeWith("Shortcut", c.stored)).shortcut(), c.expected)
            << QJsonDocument(QJsonArray {c.stored}).toJson(QJsonDocument::Compact).toStdString();
    }
    EXPECT_EQ(Preferences().shortcut(), fallback);

    auto store = std::make_shared<MemoryDefaultsStore>();
    Preferences(store).setShortcut({44, Shortcut::option | Shortcut::shift});
    // The modifiers are stored as one number, the sum of their bits, here 0x0A00 for option and
    // shift.
    EXPECT_EQ(store->value("Shortcut"), (QJsonObject {{"keyCode", 44}, {"modifiers", 0x0A00}}));
    Preferences().setShortcut({44, Shortcut::option}); // no store: nothing happens
}

TEST(Preferences, LaunchRecordsDecoding)
{
    // The expected values are welcome seen, tour seen and lessons stage, in that order. The
    // welcome counts from 7 up: 6 is not seen, 99 is. For the lessons 1 is dotPending, 2 or more
    // is seen, and anything lower is notShown. Types are strict: the number 1 isn't true, and the
    // text "9" isn't a number.
    struct {
        QJsonObject stored;
        LaunchRecords expected;
    } cases[] = {
        {{}, {false, false, WalkthroughSeen::notShown}},
        {{{"WelcomeSeen", 7}, {"TourSeen", true}, {"WalkthroughSeen", 1}},
            {true, true, WalkthroughSeen::dotPending}},
        {{{"WelcomeSeen", 6}, {"WalkthroughSeen", 2}}, {false, false, WalkthroughSeen::seen}},
        {{{"WelcomeSeen", 99}, {"WalkthroughSeen", 5}}, {true, false, WalkthroughSeen::seen}},
        {{{"WelcomeSeen", "9"}, {"TourSeen", 1}, {"WalkthroughSeen", -3}},
            {false, false, WalkthroughSeen::notShown}},
        {{{"WelcomeSeen", true}, {"TourSeen", "true"}, {"WalkthroughSeen", "2"}},
            {false, false, WalkthroughSeen::notShown}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Preferences(std::make_shared<MemoryDefaultsStore>(c.stored)).records(), c.expected);
    // The opposite of the empty store in the first row: with no store everything counts as seen,
    // so such a run shows no first-run pages.
    EXPECT_EQ(Preferences().records(), (LaunchRecords {true, true, WalkthroughSeen::seen}));
}

TEST(Preferences, DocumentFolderDecodingAndWriting)
{
    // Only an absolute path is accepted. The tilde isn't expanded, so "~/Documents" is refused
    // like any relative path.
    struct {
        QJsonValue stored;
        std::optional<QString> expected;
    } cases[] = {
        {"/home/me/Documents", QStringLiteral("/home/me/Documents")},
        {"~/Documents", std::nullopt},
        {"Documents", std::nullopt},
        {"", std::nullopt},
        {42, std::nullopt},
        {absent, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Preferences(storeWith("LastDocumentFolder", c.stored)).documentFolder(), c.expected);

    auto store = std::make_shared<MemoryDefaultsStore>();
    Preferences preferences(store);
    preferences.setDocumentFolder(QStringLiteral("/tmp/out"));
    EXPECT_EQ(store->value("LastDocumentFolder"), QStringLiteral("/tmp/out"));
    // Setting nothing removes the key rather than storing an empty or null value.
    preferences.setDocumentFolder(std::nullopt);
    EXPECT_TRUE(store->value("LastDocumentFolder").isUndefined());
}

TEST(Preferences, EnlargeSizeDecoding)
{
    // Accepts an array of exactly two numbers, both above zero; fractions are kept. There is no
    // default size, so anything else reads as none.
    struct {
        QJsonValue stored;
        std::optional<QSizeF> expected;
    } cases[] = {
        {QJsonArray {300, 200}, QSizeF(300, 200)},
        {QJsonArray {300.5, 0.25}, QSizeF(300.5, 0.25)},
        {QJsonArray {0, 300}, std::nullopt},
        {QJsonArray {-5, 300}, std::nullopt},
        {QJsonArray {300}, std::nullopt},
        {QJsonArray {300, 200, 100}, std::nullopt},
        {QJsonArray {"300", 200}, std::nullopt},
        {QJsonArray {true, 200}, std::nullopt},
        {QJsonObject {{"width", 300}, {"height", 200}}, std::nullopt},
        {absent, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Preferences(storeWith("EnlargeSize", c.stored)).enlargeSize(), c.expected);
}

TEST(CardColorsSetting, StoresTellsTheListenerOrKeepsTheTurnOnForLater)
{
    auto store = storeWith("CardColors", true);
    EXPECT_TRUE(CardColorsSetting(Preferences(store)).isOn());
    // The number 1 isn't accepted for true.
    EXPECT_FALSE(CardColorsSetting(Preferences(storeWith("CardColors", 1))).isOn());

    store = std::make_shared<MemoryDefaultsStore>();
    // The braces matter: with parentheses, this line would declare a function taking a Preferences
    // named store.
    CardColorsSetting setting {Preferences(store)};
    EXPECT_FALSE(setting.isOn());
    // No listener is set yet, so the change is stored and the turn-on is also remembered until
    // somebody takes it.
    setting.setOn(true);
    EXPECT_TRUE(setting.unheardTurnOn());
    setting.setOn(false);
    EXPECT_FALSE(setting.unheardTurnOn()) << "turning off before the desk exists clears it";
    setting.setOn(true);
    // Taking returns the remembered turn-on and clears it, so it is acted on once. The stored
    // value stays true.
    EXPECT_TRUE(setting.takeUnheardTurnOn());
    EXPECT_FALSE(setting.unheardTurnOn());
    EXPECT_EQ(store->value("CardColors"), true);

    QList<bool> heard;
    setting.setListener([&](bool on) { heard << on; });
    setting.setOn(true); // unchanged: nothing
    setting.setOn(false);
    EXPECT_EQ(heard, QList<bool> {false});
    EXPECT_EQ(store->value("CardColors"), false);

    // The value still lives in the setting when there is no store, so the change is noticed and
    // the listener is told.
    CardColorsSetting withoutStore {Preferences()};
    withoutStore.setListener([&](bool on) { heard << on; });
    withoutStore.setOn(true);
    EXPECT_EQ(heard, (QList<bool> {false, true}));
}

TEST(EnlargeSizeSetting, WritesOnlyChanges)
{
    auto store = storeWith("EnlargeSize", QJsonArray {300, 200});
    EnlargeSizeSetting setting {Preferences(store)};
    EXPECT_EQ(setting.value(), QSizeF(300, 200));
    // Removed behind the setting's back. The setting compares with the value it remembers, not
    // with the store, so a needless write would make the key reappear.
    store->remove("EnlargeSize");
    setting.setValue(QSizeF(300, 200));
    EXPECT_TRUE(store->value("EnlargeSize").isUndefined()) << "same size: nothing written";
    setting.setValue(QSizeF(320, 200));
    EXPECT_EQ(store->value("EnlargeSize"), (QJsonArray {320, 200}));
    setting.setValue(std::nullopt);
    EXPECT_TRUE(store->value("EnlargeSize").isUndefined());
    // No size could be stored as this text, so it shows whether the next call touches the key: a
    // second removal would delete it.
    store->setValue("EnlargeSize", "sentinel");
    setting.setValue(std::nullopt);
    EXPECT_EQ(store->value("EnlargeSize"), "sentinel") << "none after none: nothing removed";
}

TEST(LessonsProgress, MovesForwardAndKeepsLargerNumbers)
{
    // The stage only moves forward. From a missing key, the offer stores 1 and opening stores 2,
    // which makes two listener calls. From 5, both steps leave 5 and the listener stays silent.
    // The text "2" isn't a number, so it counts as not shown and is overwritten.
    struct {
        QJsonValue stored;
        WalkthroughSeen initial;
        qint64 afterOffer;
        WalkthroughSeen stageAfterOffer;
        qint64 afterOpen;
        int listenerCalls;
    } cases[] = {
        {absent, WalkthroughSeen::notShown, 1, WalkthroughSeen::dotPending, 2, 2},
        {1, WalkthroughSeen::dotPending, 1, WalkthroughSeen::dotPending, 2, 1},
        {2, WalkthroughSeen::seen, 2, WalkthroughSeen::seen, 2, 0},
        {5, WalkthroughSeen::seen, 5, WalkthroughSeen::seen, 5, 0},
        {"2", WalkthroughSeen::notShown, 1, WalkthroughSeen::dotPending, 2, 2},
    };
    for (const auto& c : cases) {
        auto store = storeWith("WalkthroughSeen", c.stored);
        int presented = 0;
        int calls = 0;
        LessonsProgress progress(Preferences(store), [&] { ++presented; });
        progress.setListener([&] { ++calls; });
        EXPECT_EQ(progress.stage(), c.initial);
        progress.tourOffered();
        EXPECT_EQ(store->integerValue("WalkthroughSeen"), c.afterOffer);
        EXPECT_EQ(progress.stage(), c.stageAfterOffer);
        // Offering the tour records progress but must not bring up the lessons.
        EXPECT_EQ(presented, 0);
        progress.open();
        EXPECT_EQ(store->integerValue("WalkthroughSeen"), c.afterOpen);
        EXPECT_EQ(progress.stage(), WalkthroughSeen::seen);
        EXPECT_EQ(presented, 1) << "open always presents the lessons";
        EXPECT_EQ(calls, c.listenerCalls);
    }

    // Without a store the stage starts at seen, in line with the records Preferences gives in that
    // case.
    LessonsProgress withoutStore(Preferences(), [] {});
    EXPECT_EQ(withoutStore.stage(), WalkthroughSeen::seen);
}

TEST(TextSize, SteppingThroughTheSizes)
{
    // A step beyond either end gives nothing instead of stopping at the last size, so small plus 2
    // is large but large plus 1 is none. The smallest int is included because its negation doesn't
    // fit in an int, which would trip a range check that negates the step.
    struct {
        TextSize from;
        int step;
        std::optional<TextSize> expected;
    } cases[] = {
        {TextSize::small, 1, TextSize::standard},
        {TextSize::small, 2, TextSize::large},
        {TextSize::large, 1, std::nullopt},
        {TextSize::small, -1, std::nullopt},
        {TextSize::large, -2, TextSize::small},
        {TextSize::standard, 0, TextSize::standard},
        {TextSize::standard, std::numeric_limits<int>::min(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextSizes::stepped(c.from, c.step), c.expected);
}

TEST(TextSizeSetting, AnnouncesChangesAndAlwaysStores)
{
    auto store = std::make_shared<MemoryDefaultsStore>();
    TextSizeSetting setting {Preferences(store)};
    // The current size is shared by the process and may be left over from another test. It is set
    // before connecting, so this isn't counted as an announcement.
    TextSizes::setCurrent(TextSize::standard);
    int announced = 0;
    // The notifier is a shared instance that outlives this test, while the lambda refers to a
    // local counter, so the connection has to be cut before the test ends.
    auto connection
        = QObject::connect(&TextSizeNotifier::instance(), &TextSizeNotifier::didChange, [&] { ++announced; });

    setting.setValue(TextSize::large);
    EXPECT_EQ(setting.value(), TextSize::large);
    EXPECT_EQ(TextSizes::current(), TextSize::large);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store->value("TextSize"), "large");

    // With the key gone, setting the same size again shows that this setting writes even without a
    // change, unlike the enlarge size and the grid shape.
    store->remove("TextSize");
    setting.setValue(TextSize::large);
    EXPECT_EQ(announced, 1) << "no change, no announcement";
    EXPECT_EQ(store->value("TextSize"), "large") << "but it is written again";

    TextSizeSetting withoutStore {Preferences()};
    // The size in use is still large from the steps above, so small is a real change and is
    // announced even though nothing can be stored.
    withoutStore.setValue(TextSize::small);
    EXPECT_EQ(announced, 2);
    QObject::disconnect(connection);
    // Later tests in the same process would otherwise start with the small size.
    TextSizes::setCurrent(TextSize::standard);
}

TEST(Preferences, AIToolsDecoding)
{
    const QString builtIn = Instruction::builtIn();
    // 99,999 one-byte letters plus the two-byte é make 100,001 bytes, so the cut falls before the
    // é. The "b" would fit on its own, but the text ends at the cut and doesn't skip ahead.
    const QString tooLong = QString(99'999, QLatin1Char('a')) + QStringLiteral("éb");
    // The fields fall back one by one, unlike the shortcut. Only a real false turns the tools off;
    // 0 and "false" leave them on. A stored text equal to the built-in instruction reads the same
    // as no stored instruction.
    struct {
        QJsonObject stored;
        AIToolSettings expected;
    } cases[] = {
        {{}, {true, Landing::top, {}}},
        {{{"AIToolsEnabled", false}, {"AIToolsLanding", "bottom"}, {"AIToolsInstruction", "Be brief."}},
            {false, Landing::bottom, {QStringLiteral("Be brief.")}}},
        {{{"AIToolsEnabled", 0}, {"AIToolsLanding", "Bottom"}, {"AIToolsInstruction", 5}},
            {true, Landing::top, {}}},
        {{{"AIToolsEnabled", "false"}, {"AIToolsLanding", true}}, {true, Landing::top, {}}},
        {{{"AIToolsInstruction", builtIn}}, {true, Landing::top, {}}},
        {{{"AIToolsInstruction", ""}}, {true, Landing::top, {QString()}}},
        // Clipped to whole characters of at most 100,000 bytes: the two-byte é does not fit.
        {{{"AIToolsInstruction", tooLong}}, {true, Landing::top, {QString(99'999, QLatin1Char('a'))}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Preferences(std::make_shared<MemoryDefaultsStore>(c.stored)).aiTools(), c.expected);
    EXPECT_EQ(Preferences().aiTools(), (AIToolSettings {true, Landing::top, {}}));
}

TEST(Preferences, AIToolsWriting)
{
    auto store
        = std::make_shared<MemoryDefaultsStore>(QJsonObject {{"AIToolsInstruction", Instruction::builtIn()}});
    Preferences preferences(store);
    // Read as the built-in instruction, so the next write removes the key.
    preferences.setAITools(preferences.aiTools());
    // The two other keys were missing before. Writing back what was read stores their defaults,
    // while the instruction key disappears.
    EXPECT_EQ(store->values(), (QJsonObject {{"AIToolsEnabled", true}, {"AIToolsLanding", "top"}}));

    preferences.setAITools({false, Landing::bottom, {QStringLiteral("Only todos.")}});
    EXPECT_EQ(store->values(),
        (QJsonObject {
            {"AIToolsEnabled", false}, {"AIToolsLanding", "bottom"}, {"AIToolsInstruction", "Only todos."}}));
    EXPECT_EQ(
        preferences.aiTools(), (AIToolSettings {false, Landing::bottom, {QStringLiteral("Only todos.")}}));

    Preferences().setAITools({false, Landing::bottom, {}}); // without a store: nothing
}

TEST(Preferences, TheHelperReadsTheInstructionTheAppWrote)
{
    // Must come before the path is asked for, because the settings path is taken from this config
    // folder.
    const OwnConfigHome config;
    const QString path = SettingsPath::file();
    // Ends the test before anything is written if the path lies elsewhere, so the user's real
    // settings file isn't touched.
    ASSERT_TRUE(path.startsWith(config.folder()));
    auto store = std::make_shared<FileDefaultsStore>(path);
    Preferences preferences(store);
    // The line break, the quotes and the non-ASCII sign need escaping or encoding in the file, so
    // writer and reader have to agree on both.
    const QString text = QStringLiteral("Keep cards short.\nUse \"checkboxes\" for tasks ✓");
    preferences.setAITools({true, Landing::top, {text}});
    // The file is read while the store is still open, so the text must be on disk by the time
    // setAITools returns.
    EXPECT_EQ(Instruction::saved(SettingsPath::file()), (Instruction {text}));

    // Going back to the built-in instruction must also clear the text saved in the file, or the
    // helper would keep using the old one.
    preferences.setAITools({true, Landing::top, {}});
    EXPECT_EQ(Instruction::saved(SettingsPath::file()), Instruction {});
}

TEST(GridShapeSetting, OnlyExactlyBiggerIsBigger)
{
    // Anything but the exact text "bigger" reads as standard, the shape used when nothing is
    // stored.
    struct {
        QJsonValue stored;
        GridShape expected;
    } cases[] = {
        {"bigger", GridShape::bigger},
        {"standard", GridShape::standard},
        {"Bigger", GridShape::standard},
        {true, GridShape::standard},
        {absent, GridShape::standard},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridShapeSetting(Preferences(storeWith("DeskGrid", c.stored))).value(), c.expected);

    auto store = std::make_shared<MemoryDefaultsStore>();
    GridShapeSetting setting {Preferences(store)};
    QList<GridShape> heard;
    setting.setListener([&](GridShape shape) { heard << shape; });
    // Equal to the default the setting started with, so it is neither announced nor stored,
    // although the key is missing.
    setting.setValue(GridShape::standard);
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_TRUE(store->values().isEmpty()) << "the same value writes nothing";
    setting.setValue(GridShape::bigger);
    setting.setValue(GridShape::standard);
    EXPECT_EQ(heard, (QList<GridShape> {GridShape::bigger, GridShape::standard}));
    // Returning to the default writes "standard" explicitly instead of removing the key.
    EXPECT_EQ(store->value("DeskGrid"), "standard");

    GridShapeSetting withoutStore {Preferences()};
    withoutStore.setListener([&](GridShape shape) { heard << shape; });
    withoutStore.setValue(GridShape::bigger);
    // Two shapes were heard from the setting with a store, and the third comes from this one,
    // which tells its listener without having anywhere to write.
    EXPECT_EQ(heard.size(), 3);
}

TEST(Preferences, ARunWithoutAStoreCreatesNoFile)
{
    // The folder starts out empty and belongs to this test, so whatever appears in it was made by
    // the calls below.
    const OwnConfigHome config;
    Preferences preferences;
    // Every setting is given a value other than its default, because some of them skip the write
    // when nothing changes, and the test would then prove nothing.
    TextSizeSetting(preferences).setValue(TextSize::large);
    CardColorsSetting(preferences).setOn(true);
    GridShapeSetting(preferences).setValue(GridShape::bigger);
    EnlargeSizeSetting(preferences).setValue(QSizeF(10, 10));
    LessonsProgress(preferences, [] {}).open();
    preferences.setShortcut({45, Shortcut::option});
    preferences.setAITools({false, Landing::bottom, {QStringLiteral("x")}});
    preferences.setDocumentFolder(QStringLiteral("/x"));
    EXPECT_FALSE(QFileInfo::exists(SettingsPath::file()));
    // Also catches a folder or another file created on the way, even if the settings file itself
    // was never written.
    EXPECT_TRUE(QDir(config.folder()).isEmpty());
    // The text size changed for the whole process even without a store, so it is put back for
    // later tests.
    TextSizes::setCurrent(TextSize::standard);
}
