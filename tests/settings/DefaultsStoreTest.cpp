/*
 * Checks a settings store that keeps values in memory and, in its file form, writes them to disk
 * on a change. Typed reads return nothing when the stored JSON type differs. Several tests put a
 * file, link or obstacle in place before building FileDefaultsStore, because what it finds there
 * decides whether later changes are written, set a damaged file aside first or stay in memory.
 * FileDefaultsStore::read then looks at the disk apart from the store's own memory. WarningLog
 * gathers the warnings, which must not give away stored values.
 */
#include "settings/FileDefaultsStore.h"
#include "settings/MemoryDefaultsStore.h"

#include "FileHelpers.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <unistd.h>

using namespace pinwick;

namespace {

QString freshSettingsPath()
{
    // The pinwick folder is only named, not made: the store has to create it with its first write.
    return test::makeFolder(QStringLiteral("config")) + QStringLiteral("/pinwick/settings.json");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Collects the warnings Qt reports while it lives.
class WarningLog {
public:
    WarningLog() { previous_ = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        // Qt takes a plain function as handler, with no object to pass along, so the list is
        // static. It outlives each log, and tests that count lines clear it first.
        static QStringList all;
        return all;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            lines() << message;
    }
    QtMessageHandler previous_;
};

} // namespace

TEST(DefaultsStore, TypedReadsNeverConvertBetweenTypes)
{
    // JSON has one number type, so 7 and 7.5 differ only in being whole; 2^40 shows that integer
    // reads go beyond 32 bits.
    MemoryDefaultsStore store(QJsonObject {
        {"bool", true},
        {"int", 7},
        {"fraction", 7.5},
        {"text", "7"},
        {"big", qint64(1) << 40},
    });
    EXPECT_EQ(store.boolValue("bool"), true);
    EXPECT_EQ(store.boolValue("int"), std::nullopt);
    EXPECT_EQ(store.integerValue("int"), 7);
    EXPECT_EQ(store.integerValue("big"), qint64(1) << 40);
    EXPECT_EQ(store.integerValue("fraction"), std::nullopt);
    EXPECT_EQ(store.integerValue("text"), std::nullopt);
    EXPECT_EQ(store.integerValue("bool"), std::nullopt);
    EXPECT_EQ(store.stringValue("text"), QStringLiteral("7"));
    EXPECT_EQ(store.stringValue("int"), std::nullopt);
    EXPECT_EQ(store.integerValue("absent"), std::nullopt);
    EXPECT_TRUE(store.value("absent").isUndefined());
}

TEST(FileDefaultsStore, EveryValueTypeSurvivesTheFile)
{
    const QString path = freshSettingsPath();
    const QJsonObject values {
        {"flag", false},
        {"count", qint64(4294967295LL)},
        {"text", QStringLiteral("Ünïcode ✓ \"quoted\"\nline")},
        {"size", QJsonArray {300.5, 200}},
        {"shortcut", QJsonObject {{"keyCode", 33}, {"modifiers", 6144}}},
    };
    {
        // Closed before the file is opened again, so the values below can come only from disk. The
        // count, 2^32 - 1, would not fit a signed 32-bit integer.
        FileDefaultsStore store(path);
        for (auto it = values.begin(); it != values.end(); ++it)
            store.setValue(it.key(), it.value());
    }
    FileDefaultsStore reopened(path);
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_EQ(reopened.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(reopened.integerValue("count"), 4294967295LL);
    EXPECT_EQ(FileDefaultsStore::read(path), values);
}

TEST(FileDefaultsStore, WritesAtOnceAndRemovesKeys)
{
    const QString path = freshSettingsPath();
    FileDefaultsStore store(path);
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing is created before the first change";
    store.setValue("a", 1);
    // Read from disk while the store is still open, so setValue() must have finished writing
    // before it returned.
    EXPECT_EQ(FileDefaultsStore::read(path).value("a"), 1);
    store.remove("a");
    EXPECT_TRUE(FileDefaultsStore::read(path).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList {"settings.json"});
}

TEST(FileDefaultsStore, AnUnreadableFileReadsAsEmpty)
{
    // Cut-off JSON, two documents whose root is not an object, and no bytes at all: each gives an
    // empty store.
    for (const QByteArray& bytes :
        {QByteArray("{\"a\": 1"), QByteArray("[1, 2]"), QByteArray("\"text\""), QByteArray("")}) {
        const QString path = freshSettingsPath();
        writeFile(path, bytes);
        FileDefaultsStore store(path);
        EXPECT_TRUE(store.value("a").isUndefined()) << bytes.constData();
    }
}

TEST(FileDefaultsStore, ReplacesALinkInsteadOfWritingThroughIt)
{
    const QString path = freshSettingsPath();
    const QString target = test::makeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/target.json");
    writeFile(target, "{\"kept\": true}");
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);

    // Reading follows the link; the write puts a new file in the link's place, so the target keeps
    // its old content.
    FileDefaultsStore store(path);
    EXPECT_EQ(store.boolValue("kept"), true);
    store.setValue("new", 1);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(FileDefaultsStore::read(target), (QJsonObject {{"kept", true}}));
}

TEST(FileDefaultsStore, AFailingWriteIsLoggedOncePerEpisodeWithoutValues)
{
    const QString root = test::makeFolder(QStringLiteral("config"));
    const QString path = root + QStringLiteral("/pinwick/settings.json");
    // A file where the folder should be makes every write fail, also as root.
    writeFile(root + QStringLiteral("/pinwick"), "in the way");

    WarningLog log;
    WarningLog::lines().clear();
    FileDefaultsStore store(path);
    // Three changes fail here, two sets and a remove, and together they make one episode with one
    // warning.
    store.setValue("secret", QStringLiteral("first-value"));
    store.setValue("secret", QStringLiteral("second-value"));
    store.remove("secret");
    ASSERT_EQ(WarningLog::lines().size(), 1);
    // Each value set in this test contains "value", so this one word reveals any of them in the
    // message.
    EXPECT_FALSE(WarningLog::lines().first().contains(QLatin1String("value")))
        << WarningLog::lines().first().toStdString();

    // The episode ends with a write that works; the next failure is reported again.
    QFile::remove(root + QStringLiteral("/pinwick"));
    store.setValue("secret", QStringLiteral("third-value"));
    EXPECT_EQ(FileDefaultsStore::read(path).value("secret"), QStringLiteral("third-value"));
    EXPECT_EQ(WarningLog::lines().size(), 1);

    QDir(root + QStringLiteral("/pinwick")).removeRecursively();
    writeFile(root + QStringLiteral("/pinwick"), "in the way again");
    store.setValue("secret", QStringLiteral("fourth-value"));
    EXPECT_EQ(WarningLog::lines().size(), 2);
    for (const QString& line : WarningLog::lines())
        EXPECT_FALSE(line.contains(QLatin1String("-value"))) << line.toStdString();
}

TEST(FileDefaultsStore, ValuesKeptWhileFailingReachTheFileOnceItWorks)
{
    const QString root = test::makeFolder(QStringLiteral("config"));
    const QString path = root + QStringLiteral("/pinwick/settings.json");
    writeFile(root + QStringLiteral("/pinwick"), "in the way");
    WarningLog log;
    FileDefaultsStore store(path);
    // The write fails, but the store holds 1 in memory from here on. Comparing the next value with
    // memory alone would leave the file missing.
    store.setValue("a", 1);
    QFile::remove(root + QStringLiteral("/pinwick"));
    // Setting the same value again is not skipped while the file lags behind.
    store.setValue("a", 1);
    EXPECT_EQ(FileDefaultsStore::read(path).value("a"), 1);
}

TEST(FileDefaultsStore, ADamagedFileIsKeptAsideBeforeTheFirstWrite)
{
    const QString path = freshSettingsPath();
    // One trailing comma from a hand edit.
    const QByteArray damaged
        = "{\"Shortcut\": {\"keyCode\": 48, \"modifiers\": 2048}, \"AIToolsInstruction\": \"mine\",}";
    writeFile(path, damaged);
    writeFile(path + ".damaged", "an older damaged file");

    WarningLog log;
    WarningLog::lines().clear();
    FileDefaultsStore store(path);
    EXPECT_TRUE(store.value("AIToolsInstruction").isUndefined());
    EXPECT_EQ(test::fileBytes(path), damaged) << "reading alone changes nothing";

    store.setValue("TextSize", "large");
    // Only the new key is there: the damaged file read as empty, so its settings live on just in
    // the copy.
    EXPECT_EQ(FileDefaultsStore::read(path), (QJsonObject {{"TextSize", "large"}}));
    EXPECT_EQ(test::fileBytes(path + ".damaged"), damaged);
    // Only once: the file written since is no damaged one.
    store.setValue("TextSize", "small");
    EXPECT_EQ(test::fileBytes(path + ".damaged"), damaged);
    ASSERT_EQ(WarningLog::lines().size(), 1);
    EXPECT_TRUE(WarningLog::lines().first().contains("settings.json.damaged"))
        << WarningLog::lines().first().toStdString();
    EXPECT_FALSE(WarningLog::lines().first().contains("mine"));
}

TEST(FileDefaultsStore, AFileThatCannotBeReadIsNeverOverwritten)
{
    struct Case {
        const char* what;
        int error; // what reading gives
        bool writes;
    };
    // The error decides. ENOENT and ENOTDIR mean there is no file to lose, so writing goes on.
    // With the others something may be there that a write would replace, so the store turns
    // read-only and keeps changes in memory.
    const Case cases[] = {
        {"missing", ENOENT, true},
        {"a file where its folder should be", ENOTDIR, true},
        {"no permission", EACCES, false},
        {"a failing disk", EIO, false},
        {"a folder in its place", EISDIR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarningLog log;
        WarningLog::lines().clear();
        int writes = 0;
        // The writer and reader are handed in, so each error comes up without a real fault. An
        // empty optional from the writer means success. Both lambdas refer to locals declared
        // before the store, which therefore outlive it.
        FileDefaultsStore store(
            freshSettingsPath(),
            [&](const QString&, const QByteArray&) -> std::optional<QString> {
                ++writes;
                return std::nullopt;
            },
            [&](const QString&) -> FsResult<QByteArray> { return FsStatus::failure(c.error); });
        store.setValue("TextSize", "large");
        store.remove("TextSize");
        store.setValue("CardColors", true);
        EXPECT_EQ(writes > 0, c.writes);
        EXPECT_EQ(store.readOnly(), !c.writes);
        // The run still goes by the changes it made.
        EXPECT_EQ(store.boolValue("CardColors"), true);
        // Three refused changes still make only one warning.
        EXPECT_EQ(WarningLog::lines().size(), c.writes ? 0 : 1);
    }
}
