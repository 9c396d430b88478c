#include "handoff/Socket.h"

#include "fs/Folders.h"
#include "handoff/Endpoint.h"
#include "handoff/InstanceLock.h"
#include "handoff/InstructionSource.h"
#include "handoff/LineReader.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

// A listener made with plain POSIX calls, so that the code under test meets a peer it did not make.
int rawListen(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()) + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

mode_t modeOf(const QString& path)
{
    struct stat st { };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

// Everything a pipe yields to a reader, written at once and closed.
std::vector<std::optional<LineReader::Next>> readAll(const QByteArray& input, qsizetype limit)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        ::write(fds[1], input.constData(), size_t(input.size()));
        ::close(fds[1]);
    });
    LineReader reader(fds[0], limit);
    std::vector<std::optional<LineReader::Next>> out;
    for (;;) {
        out.push_back(reader.next());
        if (!out.back())
            break;
    }
    writer.join();
    ::close(fds[0]);
    return out;
}

using N = LineReader::Next;

} // namespace

TEST(EndpointTest, NamesAndTags)
{
    EXPECT_EQ(Endpoint(std::nullopt, "/run/user/7").path, "/run/user/7/pinwick-mcp.sock");
    const QString withFolder = Endpoint(QString("/tmp/notes"), "/run/user/7").path;
    EXPECT_TRUE(
        QRegularExpression("^/run/user/7/pinwick-mcp-[0-9a-f]{16}\\.sock$").match(withFolder).hasMatch())
        << withFolder.toStdString();
    // The lock is named after the notes folder itself.
    EXPECT_EQ(Endpoint(std::nullopt, "/run/user/7").lockPath(),
        "/run/user/7/pinwick-" + Endpoint::tag(defaultNotesFolder()) + ".lock");
    EXPECT_EQ(Endpoint(QString("/tmp/notes"), "/run/user/7", "/tmp/pinwick-7").lockPath(),
        "/tmp/pinwick-7/pinwick-" + Endpoint::tag("/tmp/notes") + ".lock");
    EXPECT_EQ(Endpoint(std::nullopt, QString()).path, QString());

    // The tag is SHA-256 of the resolved path's bytes.
    const QString root = QFileInfo(test::makeFolder("tags")).canonicalFilePath();
    EXPECT_EQ(Endpoint::tag(root),
        QString::fromLatin1(
            QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).left(8).toHex()));
}

TEST(EndpointTest, SameTagHoweverTheFolderIsNamed)
{
    const QString root = QFileInfo(test::makeFolder("resolve")).canonicalFilePath();
    QDir().mkpath(root + "/real/notes");
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/real").constData(),
                  QFile::encodeName(root + "/link").constData()),
        0);
    const QString expected = root + "/real/notes";
    EXPECT_EQ(QFile::decodeName(resolvedPath(root + "/link/notes")), expected);
    EXPECT_EQ(QFile::decodeName(resolvedPath(root + "/real/./x/../notes/")), expected);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root + "/link");
    EXPECT_EQ(QFile::decodeName(resolvedPath("notes")), expected);
    // A folder that does not exist yet keeps its missing components, in order.
    EXPECT_EQ(QFile::decodeName(resolvedPath("new/deeper")), root + "/real/new/deeper");
    QDir::setCurrent(previous);
    EXPECT_EQ(Endpoint::tag(root + "/link/new/deeper"), Endpoint::tag(root + "/real/new/deeper"));
    EXPECT_NE(Endpoint::tag(root + "/real/notes"), Endpoint::tag(root + "/real/new/deeper"));
}

// The socket goes in $XDG_RUNTIME_DIR only where it is private and one can be made there; anywhere
// else it goes in the program's own folder, which every program finds without the environment.
TEST(EndpointTest, TheSocketGoesInTheRuntimeFolderOnlyWhereOneCanBeMade)
{
    const QString runtime = QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR"));
    const std::optional<QString> own = Endpoint::ownFolder().path;
    ASSERT_TRUE(own);
    EXPECT_EQ(modeOf(*own) & 077, 0u);
    const QString notes = test::makeFolder("notes");

    const QString open = test::makeFolder("open-runtime");
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString link = test::makeFolder("links") + "/runtime";
    ::symlink(QFile::encodeName(runtime).constData(), QFile::encodeName(link).constData());
    const QString readOnly = test::makeFolder("read-only-runtime");
    ::chmod(QFile::encodeName(readOnly).constData(), 0500);
    // Private, but no socket name fits after it.
    QString deep = test::makeFolder("deep");
    while (deep.size() < int(Socket::longestPath))
        deep += "/" + QString(20, u'd');
    QDir().mkpath(deep);
    ::chmod(QFile::encodeName(deep).constData(), 0700);
    const struct {
        const char* name;
        QString environment;
        QString socketFolder;
    } cases[] = {
        {"a private folder", runtime, runtime},
        {"one open to others", open, *own},
        {"a link", link, *own},
        {"a relative path", "relative/run", *own},
        {"a missing folder", runtime + "/missing", *own},
        // Root writes anywhere: the row holds for everyone else.
        {"one we may not write in", readOnly, ::geteuid() == 0 ? readOnly : *own},
        {"one with no room for the socket's name", deep, *own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(c.environment).constData(), 1);
        const Endpoint endpoint = Endpoint::forFolder(notes);
        EXPECT_EQ(QFileInfo(endpoint.path).path(), c.socketFolder);
        EXPECT_TRUE(Socket::address(endpoint.path));
        EXPECT_EQ(QFileInfo(endpoint.lockPath()).path(), *own);
    }
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    ::chmod(QFile::encodeName(readOnly).constData(), 0700);
}

// Root writes in any folder, so the row above cannot tell the write check from no check there: the check
// is seen as another user, who owns a private runtime folder and may write in it only while its mode
// lets them.
TEST(EndpointTest, TheRuntimeFolderIsCheckedForWritingAsAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can become another user; the row above checks this user";
    constexpr uid_t nobody = 65534;
    QByteArray base = QDir::tempPath().toUtf8() + "/pinwick-write-check-XXXXXX";
    ASSERT_TRUE(::mkdtemp(base.data()));
    // The other user's own folder in /tmp, when the test makes it there.
    const QByteArray ownInTmp = "/tmp/pinwick-" + QByteArray::number(nobody);
    const bool ownInTmpWasThere = QFileInfo::exists(QString::fromUtf8(ownInTmp));
    const auto removeBase = qScopeGuard([&] {
        QDir(QString::fromUtf8(base)).removeRecursively();
        if (!ownInTmpWasThere)
            ::rmdir(ownInTmp.constData());
    });
    ASSERT_EQ(::chmod(base.constData(), 0711), 0);
    const QByteArray runtime = base + "/run";
    const QByteArray own = base + "/own";
    for (const QByteArray& folder : {runtime, own}) {
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::chown(folder.constData(), nobody, nobody), 0);
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        ::setenv("PINWICK_TEST_OWN_FOLDER", own.constData(), 1);
        // Writable, then read-only: the socket's folder each time, one per line.
        QByteArray seen;
        for (const mode_t mode : {0700, 0500}) {
            if (::chmod(runtime.constData(), mode) != 0)
                ::_exit(3);
            const Endpoint endpoint = Endpoint::forFolder(QString::fromUtf8(base + "/notes"));
            seen += QFile::encodeName(QFileInfo(endpoint.path).path()) + '\n';
        }
        const bool written = ::write(ends[1], seen.constData(), size_t(seen.size())) == seen.size();
        ::_exit(written ? 0 : 4);
    }
    ::close(ends[1]);
    QByteArray seen;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        seen.append(chunk, n);
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const QList<QByteArray> folders = seen.split('\n');
    ASSERT_GE(folders.size(), 2) << seen.toStdString();
    EXPECT_EQ(folders[0], runtime) << "a runtime folder the user may write in gets the socket";
    EXPECT_NE(folders[1], runtime) << "a runtime folder the user may not write in gets no socket";
}

// Programs that see different runtime folders (an AI tool may strip XDG_RUNTIME_DIR, or set its own)
// still find one lock per notes folder: the lock never depends on the environment, the socket does.
TEST(EndpointTest, TheLockIsTheSameWhateverRuntimeFolderAProgramSees)
{
    const QString runtime = QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR"));
    const QString other = test::makeFolder("other-runtime");
    ::chmod(QFile::encodeName(other).constData(), 0700);
    const QString notes = test::makeFolder("notes");
    const Endpoint seen = Endpoint::forFolder(notes);
    const std::optional<QString> own = Endpoint::ownFolder().path;
    ASSERT_TRUE(own);
    EXPECT_EQ(seen.lockPath(), *own + "/pinwick-" + Endpoint::tag(notes) + ".lock");
    EXPECT_EQ(QFileInfo(seen.path).path(), runtime);
    for (const std::optional<QString>& environment :
        {std::optional<QString>(other), std::optional<QString>()}) {
        SCOPED_TRACE(environment.value_or("unset").toStdString());
        if (environment)
            ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(*environment).constData(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        const Endpoint elsewhere = Endpoint::forFolder(notes);
        EXPECT_EQ(elsewhere.lockPath(), seen.lockPath());
        EXPECT_NE(elsewhere.path, seen.path);
        EXPECT_EQ(QFileInfo(elsewhere.path).fileName(), QFileInfo(seen.path).fileName());
    }
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    // One lock per folder: the default folder has its own, and a name of it through a link finds it.
    EXPECT_NE(Endpoint::forFolder(std::nullopt).lockPath(), seen.lockPath());
    const QString link = test::makeFolder("link") + "/notes";
    ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(Endpoint::forFolder(link).lockPath(), seen.lockPath());
}

// The runtime folder in /tmp is made 0700 and taken only as ssh-agent and tmux take theirs.
TEST(EndpointTest, APrivateFolderIsMadeOrRefusedWithItsReason)
{
    const QString root = test::makeFolder("claim");
    QDir().mkdir(root + "/own");
    ::chmod(QFile::encodeName(root + "/own").constData(), 0700);
    QDir().mkdir(root + "/open");
    ::chmod(QFile::encodeName(root + "/open").constData(), 0777);
    QDir().mkdir(root + "/shared");
    ::chmod(QFile::encodeName(root + "/shared").constData(), 0750);
    ::symlink(QFile::encodeName(root + "/own").constData(), QFile::encodeName(root + "/link").constData());
    QFile(root + "/file").open(QIODevice::WriteOnly);
    QDir().mkdir(root + "/theirs");
    ::chmod(QFile::encodeName(root + "/theirs").constData(), 0700);
    const bool asRoot
        = ::geteuid() == 0 && ::chown(QFile::encodeName(root + "/theirs").constData(), 61234, 61234) == 0;

    const struct {
        const char* name;
        QString folder;
        std::optional<QString> problem;
    } cases[] = {
        {"missing: made", root + "/new", std::nullopt},
        {"our own, 0700", root + "/own", std::nullopt},
        {"open to everyone", root + "/open", root + "/open can be used by other users (mode 0777)"},
        {"open to the group", root + "/shared", root + "/shared can be used by other users (mode 0750)"},
        {"a link to our own", root + "/link", root + "/link is a symbolic link, not a folder"},
        {"a file", root + "/file", root + "/file is not a folder"},
        {"its parent missing", root + "/none/run",
            root + "/none/run could not be made (" + QString::fromLocal8Bit(std::strerror(ENOENT)) + ")"},
        {"another user's", root + "/theirs",
            asRoot ? std::optional<QString>(root + "/theirs belongs to another user") : std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Endpoint::claimPrivate(c.folder), c.problem);
    }
    EXPECT_EQ(modeOf(root + "/new") & 07777, 0700u);
}

TEST(SocketTest, AddressLengthLimit)
{
    EXPECT_TRUE(Socket::address("/" + QString(102, u'a')));
    EXPECT_FALSE(Socket::address("/" + QString(103, u'a')));
    EXPECT_FALSE(Socket::address(QString()));
    // Bytes, not characters.
    EXPECT_FALSE(Socket::address("/" + QString(52, u'é')));
    EXPECT_FALSE(Socket::connect("/" + QString(200, u'a')));
    EXPECT_FALSE(Socket::listen("/" + QString(200, u'a')));
}

TEST(SocketTest, ListenReplacesOnlyAStaleSocket)
{
    const QString dir = test::makeFolder("listen");
    const QString path = dir + "/s.sock";

    // A stale socket file from a process that ended.
    const int stale = rawListen(path);
    ASSERT_GE(stale, 0);
    ::close(stale);
    const auto fd = Socket::listen(path);
    ASSERT_TRUE(fd);
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 0777, 0600u);
    EXPECT_TRUE(::fcntl(*fd, F_GETFD) & FD_CLOEXEC);

    // While someone listens, a second listener gets nothing and the file stays.
    EXPECT_FALSE(Socket::listen(path));
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    const auto client = Socket::connect(path);
    ASSERT_TRUE(client);
    ::close(*client);
    ::close(*fd);

    // Anything else at the path is never removed.
    const QString plain = dir + "/plain.sock";
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    EXPECT_FALSE(Socket::listen(plain));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

TEST(SocketTest, ConnectNeedsAListeningSocketFile)
{
    const QString dir = test::makeFolder("connect");
    EXPECT_FALSE(Socket::connect(dir + "/missing.sock"));
    const int stale = rawListen(dir + "/stale.sock");
    ::close(stale);
    EXPECT_FALSE(Socket::connect(dir + "/stale.sock"));
    // A symbolic link to a live socket is not the socket file.
    const int live = rawListen(dir + "/live.sock");
    ::symlink(
        QFile::encodeName(dir + "/live.sock").constData(), QFile::encodeName(dir + "/link.sock").constData());
    EXPECT_FALSE(Socket::connect(dir + "/link.sock"));
    const auto fd = Socket::connect(dir + "/live.sock");
    ASSERT_TRUE(fd);
    EXPECT_TRUE(::fcntl(*fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(Socket::peerIsOwnUser(*fd));
    ::close(*fd);
    ::close(live);
}

TEST(SocketTest, WriteToAClosedPeerFailsQuietly)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    // SIGPIPE is not ignored here: the process would end if the write raised it.
    EXPECT_FALSE(Socket::write("hello", pair[0]));
    ::close(pair[0]);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_TRUE(Socket::write("to a pipe", pipeFds[1]));
    char buffer[32] = {};
    EXPECT_EQ(::read(pipeFds[0], buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "to a pipe\n");
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(SocketTest, WriteBeforeADeadline)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(Socket::write("hello", pair[0], Socket::Clock::now() + 1s));
    char buffer[16] = {};
    EXPECT_EQ(::read(pair[1], buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "hello\n");

    // A peer that never reads: the write gives up at the deadline, though the socket's own time-out is
    // longer.
    ASSERT_TRUE(Socket::setTimeouts(pair[0], 10s));
    const auto start = Socket::Clock::now();
    EXPECT_FALSE(Socket::write(QByteArray(4 * 1024 * 1024, 'x'), pair[0], start + 100ms));
    EXPECT_LT(Socket::Clock::now() - start, 5s);

    ::close(pair[1]);
    EXPECT_FALSE(Socket::write("gone", pair[0], Socket::Clock::now() + 1s));
    ::close(pair[0]);
}

TEST(SocketTest, WaitForInputHonoursTheDeadline)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const auto start = Socket::Clock::now();
    EXPECT_FALSE(Socket::waitForInput(pair[0], start + 50ms));
    EXPECT_GE(Socket::Clock::now() - start, 50ms);
    EXPECT_FALSE(Socket::waitForInput(pair[0], start - 1s));
    ::write(pair[1], "x", 1);
    EXPECT_TRUE(Socket::waitForInput(pair[0], Socket::Clock::now() + 5s));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(LineReaderTest, FramingTable)
{
    const struct {
        const char* name;
        QByteArray input;
        qsizetype limit;
        std::vector<std::optional<N>> expected;
    } cases[] = {
        {"limit, too long, last line without newline", "0123456789\nabcdefghijk\nxy", 10,
            {N::ofLine("0123456789"), N::ofTooLong(), N::ofLine("xy"), std::nullopt}},
        {"only a newline", "\n", 10, {N::ofLine(""), std::nullopt}},
        {"empty input", "", 10, {std::nullopt}},
        {"over-long line at the end", "abcdefghijklmnop", 10, {N::ofTooLong(), std::nullopt}},
        {"carriage return kept", "a\r\nb\n", 10, {N::ofLine("a\r"), N::ofLine("b"), std::nullopt}},
        {"over-long line across chunks", QByteArray(200'000, 'z') + "\nok\n", 100'000,
            {N::ofTooLong(), N::ofLine("ok"), std::nullopt}},
        {"long line within the limit across chunks", QByteArray(150'000, 'q') + "\n", 150'000,
            {N::ofLine(QByteArray(150'000, 'q')), std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.input, c.limit), c.expected) << c.name;
}

TEST(LineReaderTest, ADeadlineBoundsAStalledHalfLine)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::write(pair[1], "{\"text\":\"half", 13);
    const auto start = Socket::Clock::now();
    LineReader reader(pair[0], 1000, start + 200ms);
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_TRUE(reader.timedOut());
    EXPECT_LT(Socket::Clock::now() - start, 5s);
    EXPECT_EQ(reader.next(), std::nullopt);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(InstanceLockTest, HeldUntilReleased)
{
    const QString path = test::makeFolder("lock") + "/pinwick-mcp.lock";
    EXPECT_FALSE(InstanceLock::isHeld(path));
    const auto held = InstanceLock::acquire(path);
    ASSERT_TRUE(held);
    EXPECT_EQ(modeOf(path) & 0777, 0600u);
    EXPECT_TRUE(InstanceLock::isHeld(path));
    EXPECT_FALSE(InstanceLock::acquire(path));
    ::close(*held);
    EXPECT_FALSE(InstanceLock::isHeld(path));
    const auto again = InstanceLock::acquire(path);
    EXPECT_TRUE(again);
    ::close(*again);
}

// The holder names its socket in the lock, for programs that see another runtime folder. What it
// names counts only while it holds the lock; it removes the file as it lets go, and a start that
// opened the file just before finds the lock on the file that now has the name.
TEST(InstanceLockTest, TheHolderNamesItsSocketAndRemovesTheFileAsItLeaves)
{
    const QString folder = test::makeFolder("record");
    const QString path = folder + "/pinwick-x.lock";
    const auto held = InstanceLock::acquire(path);
    ASSERT_TRUE(held);
    EXPECT_EQ(InstanceLock::recordedSocket(path), std::nullopt) << "nothing written yet";
    ASSERT_TRUE(InstanceLock::record(*held, "/run/elsewhere/pinwick-mcp.sock"));
    EXPECT_EQ(InstanceLock::recordedSocket(path), "/run/elsewhere/pinwick-mcp.sock");
    // Written again over a longer path, nothing of the old one is left.
    ASSERT_TRUE(InstanceLock::record(*held, "/r/s.sock"));
    EXPECT_EQ(InstanceLock::recordedSocket(path), "/r/s.sock");

    // A start that opened the file while the holder was leaving.
    const int late = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(late, 0);
    InstanceLock::release(*held, path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(::flock(late, LOCK_EX | LOCK_NB), 0) << "the old file is free, but no one finds it by name";
    const auto next = InstanceLock::acquire(path);
    ASSERT_TRUE(next) << "the next start locks a file of its own";
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(InstanceLock::acquire(path));
    ::close(late);

    // A file no one holds names nothing, whatever it says.
    InstanceLock::record(*next, "/stale.sock");
    ::close(*next);
    EXPECT_EQ(InstanceLock::recordedSocket(path), std::nullopt);
}

namespace {

// Answers one connection with a fixed reply after reading its request line; keeps what it read.
struct OneShotServer {
    QString path;
    int listener = -1;
    QByteArray received;
    std::thread thread;

    OneShotServer(const QString& p, QByteArray reply)
        : path(p)
        , listener(rawListen(p))
    {
        thread = std::thread([this, reply] {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            char c;
            while (::read(fd, &c, 1) == 1 && c != '\n')
                received.append(c);
            ::write(fd, reply.constData(), size_t(reply.size()));
            ::close(fd);
        });
    }
    ~OneShotServer()
    {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
};

} // namespace

TEST(InstructionSourceTest, AsksTheRunningApplication)
{
    const QString dir = test::makeFolder("instruction");
    const struct {
        QByteArray reply;
        std::optional<Instruction> expected;
    } cases[] = {
        {"{\"text\":\"Use short titles.\",\"isError\":false}\n", Instruction {"Use short titles."}},
        {"{\"text\":\"" + Instruction::builtIn().toUtf8() + "\",\"isError\":false}\n", Instruction()},
        {"{\"text\":\"Turned off\",\"isError\":true}\n", std::nullopt},
        {"{\"text\":\"no newline\",\"isError\":false}", Instruction {"no newline"}},
        {"{\"text\":\"half", std::nullopt},
        {"", std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir + QString("/s%1.sock").arg(n++);
        OneShotServer server(path, c.reply);
        const InstructionSource source {path, std::nullopt, 2000ms};
        EXPECT_EQ(source.running(), c.expected) << c.reply.constData();
        EXPECT_EQ(server.received, InstructionSource::request());
    }
    EXPECT_EQ((InstructionSource {dir + "/none.sock", std::nullopt, 2000ms}.running()), std::nullopt);
}

TEST(InstructionSourceTest, FallsBackToSavedThenBuiltIn)
{
    const QString dir = test::makeFolder("fallback");
    QFile file(dir + "/settings.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"AIToolsInstruction":"Saved words"})");
    file.close();
    EXPECT_EQ((InstructionSource {dir + "/none.sock", dir + "/settings.json", 2000ms}.current().edited),
        "Saved words");
    EXPECT_EQ((InstructionSource {dir + "/none.sock", std::nullopt, 2000ms}.current()), Instruction());
}
