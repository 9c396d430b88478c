#include "handoff/Endpoint.h"
#include "handoff/InstanceLock.h"
#include "handoff/LineReader.h"
#include "handoff/Socket.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

using namespace pinwick;

namespace {

struct Finished {
    int status = -1;
    QString output;
};

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000))
        return {-1, QStringLiteral("did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAll())};
}

// The value of a key of the entry, with the escapes of a string value undone (\s \n \t \r \\).
QString stringValue(const QString& entry, const QString& key)
{
    for (const QString& line : entry.split(u'\n')) {
        if (!line.startsWith(key + u'='))
            continue;
        const QString raw = line.mid(key.size() + 1);
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            value += next == u's' ? QChar(u' ')
                : next == u'n'    ? QChar(u'\n')
                : next == u't'    ? QChar(u'\t')
                : next == u'r'    ? QChar(u'\r')
                                  : next;
        }
        return value;
    }
    return QString();
}

// An Exec command line split into arguments as launchers split it: arguments apart at spaces, a
// double-quoted argument whole with \" \` \$ \\ taken literally, and %% for a percent sign.
QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u' ') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            inArgument = true;
            for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
                if (exec[i] == u'\\' && i + 1 < exec.size())
                    ++i;
                current += exec[i];
            }
        } else {
            inArgument = true;
            current += c;
        }
    }
    if (inArgument)
        arguments.append(current);
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

} // namespace

// An install under a prefix with a space and letters beyond ASCII gives a desktop entry that the
// validator accepts and that a launcher reads and starts as the installed program. The README's
// uninstall then leaves nothing behind, even after a second install over the first. (One test: the
// install manifest lies in the one build tree.)
TEST(InstallTest, AnInstallUnderAnyPrefixStartsFromItsDesktopEntryAndUninstallsWhole)
{
    const QString parent = test::makeFolder("install");
    const QString prefix = parent + QStringLiteral("/inst prefix/ünï");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DESTDIR");
    const Finished install
        = run(PINWICK_CMAKE_COMMAND, {"--install", PINWICK_BINARY_DIR, "--prefix", prefix}, env);
    ASSERT_EQ(install.status, 0) << install.output.toStdString();
    const QString program = prefix + QStringLiteral("/bin/pinwick");
    const QString entryPath = prefix + QStringLiteral("/share/applications/pinwick.desktop");
    ASSERT_TRUE(QFile::exists(program));

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(validator.isEmpty()) << "scripts/setup installs desktop-file-utils";
    const Finished validated = run(validator, {entryPath}, env);
    EXPECT_EQ(validated.status, 0) << validated.output.toStdString();
    EXPECT_EQ(validated.output, QString());

    // The icons came with the program, and neither program carries debug information.
    EXPECT_TRUE(QFile::exists(prefix + "/share/icons/hicolor/256x256/apps/pinwick.png"));
    const QString readelf = QStandardPaths::findExecutable("readelf");
    ASSERT_FALSE(readelf.isEmpty()) << "binutils";
    for (const QString& installed : {program, prefix + "/libexec/pinwick/pinwick-mcp"}) {
        const Finished sections = run(readelf, {"-S", "-W", installed}, env);
        EXPECT_EQ(sections.status, 0) << sections.output.toStdString();
        EXPECT_FALSE(sections.output.contains(".debug_info")) << installed.toStdString();
        EXPECT_TRUE(sections.output.contains(".text")) << sections.output.toStdString();
    }

    QFile file(entryPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(file.readAll());
    EXPECT_EQ(execArguments(stringValue(entry, "Exec")), QStringList {program}) << entry.toStdString();
    EXPECT_EQ(stringValue(entry, "TryExec"), program) << entry.toStdString();

    // A real launcher: the program it starts finds the notes folder's lock held and asks the socket,
    // which the test serves, to show the desk.
    const QString gio = QStandardPaths::findExecutable("gio");
    ASSERT_FALSE(gio.isEmpty()) << "scripts/setup installs libglib2.0-bin";
    const Endpoint endpoint = Endpoint::forFolder(std::nullopt);
    const InstanceLock::Attempt lock = InstanceLock::acquire(endpoint.lockPath());
    ASSERT_TRUE(lock);
    const std::optional<int> listener = Socket::listen(endpoint.path);
    ASSERT_TRUE(listener);
    const Finished launched = run(gio, {"launch", entryPath}, env);
    EXPECT_EQ(launched.status, 0) << launched.output.toStdString();
    if (launched.status == 0
        && Socket::waitForInput(*listener, Socket::Clock::now() + std::chrono::seconds(60))) {
        const int peer = ::accept4(*listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer, 0);
        LineReader reader(peer, 4096, Socket::Clock::now() + std::chrono::seconds(60));
        const auto next = reader.next();
        EXPECT_EQ(next, LineReader::Next::ofLine("{\"request\":\"reopen\"}"));
        Socket::write("{\"text\":\"Pinwick is running.\",\"isError\":false}", peer);
        ::close(peer);
    } else {
        ADD_FAILURE() << "the launched program never asked for the desk";
    }
    ::close(*listener);
    InstanceLock::release(*lock, endpoint.lockPath());

    const Finished again
        = run(PINWICK_CMAKE_COMMAND, {"--install", PINWICK_BINARY_DIR, "--prefix", prefix}, env);
    ASSERT_EQ(again.status, 0) << again.output.toStdString();
    const Finished removed = run(
        "/bin/sh", {"-c", R"(xargs -d '\n' rm -d -- < "$0/install_manifest.txt")", PINWICK_BINARY_DIR}, env);
    EXPECT_EQ(removed.status, 0) << removed.output.toStdString();
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// scripts/run builds only the two programs: that build must make everything an install takes. A fresh
// build tree shows it without building: the commands that make the two programs draw the icons (the
// desktop entry comes with the configuration).
TEST(InstallTest, BuildingOnlyTheProgramsMakesWhatTheInstallTakes)
{
    const QString tree = test::makeFolder("programs-only");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const Finished configured = run(PINWICK_CMAKE_COMMAND,
        {"-S", PINWICK_SOURCE_DIR, "-B", tree, "-G", "Ninja", "-DPINWICK_TESTS=OFF"}, env);
    ASSERT_EQ(configured.status, 0) << configured.output.toStdString();
    EXPECT_TRUE(QFile::exists(tree + "/share/applications/pinwick.desktop"));
    const QString ninja = QStandardPaths::findExecutable("ninja");
    ASSERT_FALSE(ninja.isEmpty());
    const Finished plan = run(ninja, {"-C", tree, "-t", "commands", "pinwick", "pinwick-mcp"}, env);
    ASSERT_EQ(plan.status, 0) << plan.output.toStdString();
    EXPECT_TRUE(plan.output.contains("tools/pinwick-make-icons " + tree + "/share/icons/hicolor"))
        << plan.output.toStdString();
}
