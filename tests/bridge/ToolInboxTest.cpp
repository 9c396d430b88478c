/*
 * Runs a ToolInbox on real Unix sockets and checks what raw clients get back when they send cards,
 * instruction requests, garbage or nothing. The client side blocks in recv, so it mostly runs in a
 * thread of its own while the main thread turns the event loop through spinUntil; work queued for
 * the main thread would otherwise never run. The Receive callback given to open either answers at
 * once or keeps the Reply for later, which lets a test choose when and from where a card is
 * answered. What a callback records into is declared before the inbox, so that it outlives it.
 */
#include "bridge/ToolInbox.h"

#include "TestEnvironment.h"

#include "handoff/Socket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

Endpoint endpointIn(const QString& name)
{
    return Endpoint(name, test::makeFolder(name));
}

// Sockets and pipes appear in this folder as links to no real file, which QDir lists only with the
// System flag. The listing's own descriptor is counted each time, so it cancels out when two
// counts are compared.
int descriptorCount()
{
    return int(
        QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// The connected descriptor, which the caller closes, or -1 when nobody accepts. The path must fit
// a socket address, as the result of Socket::address is used unchecked.
int rawConnect(const QString& path)
{
    const auto address = Socket::address(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Reads and writes give up in time: an inbox that never answers fails the test, never hangs it.
    Socket::setTimeouts(fd, 60s);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sent until it closed.
QByteArray readAll(int fd)
{
    QByteArray all;
    char chunk[65536];
    for (;;) {
        // Zero is the server's close, a negative value an error or the timeout. Both end the
        // reading alike, so a reply that never came looks like an empty one.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return all;
        all.append(chunk, n);
    }
}

// A send may take only part of the bytes, hence the loop. With MSG_NOSIGNAL, an inbox that has
// already hung up ends the sending quietly instead of killing the test with SIGPIPE.
void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

// Runs the main thread's events until the condition holds or 10 s passed.
bool spinUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        // Returns at once when no event is pending, so the short sleep below keeps the loop from
        // taking a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Compact matters: indented JSON holds newlines of its own, and the first of them would end the
// request early.
QByteArray cardLine(const QString& title)
{
    return QJsonDocument(QJsonObject {{"title", title}, {"body", "- one"}}).toJson(QJsonDocument::Compact)
        + '\n';
}

const QByteArray instructionLine = "{\"request\":\"instruction\"}\n";

// Insists on exactly one complete line. A line that does not parse becomes an error reply with a
// text no test expects, so the caller's comparison fails with a readable value.
ToolReply replyIn(const QByteArray& all)
{
    EXPECT_TRUE(all.endsWith('\n')) << all.toStdString();
    EXPECT_EQ(all.count('\n'), 1) << all.toStdString();
    return ToolReply::fromLine(all.trimmed()).value_or(ToolReply {"<no reply>", true});
}

struct Received {
    std::vector<HandOffRequest> requests;
};

// Answers inside the callback, before it returns. It keeps a reference, so the Received must
// outlive the inbox.
ToolInbox::Receive addingReceive(Received& received)
{
    return [&received](const HandOffRequest& request, ToolInbox::Reply reply) {
        received.requests.push_back(request);
        reply(ToolReply::added(request.card.title, Landing::top));
    };
}

} // namespace

TEST(ToolInboxTest, ManyClientsAtOnceEachGetOneLineAndNothingLeaks)
{
    const Endpoint endpoint = endpointIn("many");
    // Counted before the inbox opens, so that its own descriptors are part of the later
    // comparison.
    const int descriptorsBefore = descriptorCount();
    Received received;
    auto inbox = ToolInbox::open(
        endpoint, [] { return QString("Be brief."); }, addingReceive(received));
    ASSERT_TRUE(inbox);

    enum Kind { card, instruction, silent, garbage, notAnObject };
    constexpr int clients = 50;
    // Sized in advance: each thread writes only its own element, so the vector needs no lock.
    std::vector<QByteArray> answers(clients);
    std::atomic<int> finished = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            const int fd = rawConnect(endpoint.path);
            // Fifty clients over five kinds make ten of each; clients 0, 5, 10 and so on up to 45
            // send cards.
            switch (Kind(i % 5)) {
            case card:
                sendAll(fd, cardLine(QString("Card %1").arg(i)));
                break;
            case instruction:
                sendAll(fd, instructionLine);
                break;
            // Closes only the sending half: the inbox sees the end of input without a line, and
            // the client can still read the reply.
            case silent:
                ::shutdown(fd, SHUT_WR);
                break;
            case garbage:
                sendAll(fd, "{not json\n");
                break;
            case notAnObject:
                sendAll(fd, "[1,2]\n");
                break;
            }
            answers[size_t(i)] = readAll(fd);
            ::close(fd);
            // Raised only after the answer is stored and the socket closed, so the full count
            // means that every client is done.
            ++finished;
        });
    }
    ASSERT_TRUE(spinUntil([&] { return finished == clients; }));
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < clients; ++i) {
        SCOPED_TRACE(i);
        const ToolReply reply = replyIn(answers[size_t(i)]);
        switch (Kind(i % 5)) {
        case card:
            EXPECT_EQ(reply, ToolReply::added(QString("Card %1").arg(i), Landing::top));
            break;
        case instruction:
            EXPECT_EQ(reply, (ToolReply {"Be brief.", false}));
            break;
        // Silence, broken JSON and JSON that is not an object all get the same text.
        default:
            EXPECT_EQ(reply, (ToolReply {ToolInbox::couldNotRead, true}));
        }
    }
    // Only the ten cards reach the callback; the inbox answers instruction requests and unreadable
    // lines by itself.
    EXPECT_EQ(received.requests.size(), size_t(clients / 5));

    inbox->close();
    EXPECT_FALSE(QFile::exists(endpoint.path));
    // Destroyed before counting, so that a descriptor held until then is not taken for a leak.
    inbox.reset();
    EXPECT_EQ(descriptorCount(), descriptorsBefore);
}

TEST(ToolInboxTest, RefusalsCarryTheirTexts)
{
    const Endpoint endpoint = endpointIn("refusals");
    Received received;
    ToolInbox::Limits limits;
    // Below the 250 and 300 bytes of the long cases and above the other lines, so that only those
    // two are too long.
    limits.lineLimit = 200;
    // Short, because the two cases that stay silent with the socket open are answered only once
    // this time has passed.
    limits.readIdle = 200ms;
    auto inbox = ToolInbox::open(endpoint, nullptr, addingReceive(received), limits);
    ASSERT_TRUE(inbox);

    const struct {
        const char* name;
        QByteArray sent;
        bool closeAfter;
        ToolReply expected;
    } cases[] = {
        {"empty title", "{\"title\":\"  \",\"body\":\"\"}\n", false,
            AddCard::reply(AddCard::Refusal::noTitle)},
        {"line too long", QByteArray(300, 'x'), false, AddCard::reply(AddCard::Refusal::tooLong)},
        {"long line with its newline", QByteArray(250, 'x') + '\n', false,
            AddCard::reply(AddCard::Refusal::tooLong)},
        {"instruction without a source", instructionLine, false, {ToolInbox::couldNotRead, true}},
        {"silent and open", "", false, {ToolInbox::couldNotRead, true}},
        {"half a card, then silence", "{\"title\":\"Half\"", false, {ToolInbox::couldNotRead, true}},
        {"a whole card without its newline", "{\"title\":\"Whole\"}", true,
            ToolReply::added("Whole", Landing::top)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = rawConnect(endpoint.path);
        sendAll(fd, c.sent);
        // The end of input stands in for the newline: the unterminated card is then read as a
        // whole line and added. Without it, the case would end like the half card, in silence.
        if (c.closeAfter)
            ::shutdown(fd, SHUT_WR);
        QByteArray all;
        std::atomic<bool> done = false;
        std::thread reader([&] {
            all = readAll(fd);
            done = true;
        });
        ASSERT_TRUE(spinUntil([&] { return bool(done); }));
        reader.join();
        ::close(fd);
        EXPECT_EQ(replyIn(all), c.expected);
    }
    // Only the card titled "Whole" got through; the blank title was refused before the callback.
    ASSERT_EQ(received.requests.size(), 1u);
}

TEST(ToolInboxTest, APeerThatNeverReadsDelaysOnlyItself)
{
    const Endpoint endpoint = endpointIn("stalled");
    const QString longText(4'000'000, QChar('i')); // far more than a socket buffer holds
    Received received;
    auto inbox = ToolInbox::open(
        endpoint, [&] { return longText; }, addingReceive(received));
    ASSERT_TRUE(inbox);

    const int stalled = rawConnect(endpoint.path);
    sendAll(stalled, instructionLine);
    // Its reply has started: the first bytes wait, unread, at the peer.
    ASSERT_TRUE(spinUntil([&] {
        // FIONREAD gives the bytes queued for reading. More than zero proves that the reply has
        // begun, and as its text cannot fit in the buffers, the inbox still has the rest to write.
        int waiting = 0;
        return ::ioctl(stalled, FIONREAD, &waiting) == 0 && waiting > 0;
    }));

    const int other = rawConnect(endpoint.path);
    sendAll(other, cardLine("Quick"));
    QByteArray all;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        all = readAll(other);
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return bool(done); }));
    reader.join();
    EXPECT_EQ(replyIn(all), ToolReply::added("Quick", Landing::top));

    // close() does not wait for the stalled peer either.
    const auto start = std::chrono::steady_clock::now();
    // Called while most of the long reply is still unsent, which is the case that could block.
    inbox->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ::close(other);
    ::close(stalled);
}

// Peers that say nothing take readers only up to the limit, and cards held for the desk take none: a
// real request is still read. The limit is set small, so that a crowd can pass it.
TEST(ToolInboxTest, ACrowdOfIdleOrHeldConnectionsDelaysNoOne)
{
    // Seven silent peers leave one of the eight readers free. The 32 held cards are four times the
    // limit, so the last request gets through only if a card gives its reader back once it is
    // read.
    constexpr int readers = 8;
    const struct {
        const char* name;
        QByteArray sent;
        int size;
    } crowds[] = {
        {"silent", QByteArray(), readers - 1},
        {"held", cardLine("Held"), 4 * readers},
    };
    for (const auto& crowd : crowds) {
        SCOPED_TRACE(crowd.name);
        const Endpoint endpoint = endpointIn(crowd.name);
        // Keeping each Reply unanswered is what keeps the held connections waiting.
        std::vector<ToolInbox::Reply> held;
        ToolInbox::Limits limits;
        limits.reading = readers;
        limits.readIdle = 10min; // only a free reader answers within the wait
        auto inbox = ToolInbox::open(
            endpoint, [] { return QString("Be brief."); },
            [&](const HandOffRequest&, ToolInbox::Reply reply) { held.push_back(std::move(reply)); }, limits);
        ASSERT_TRUE(inbox);

        std::vector<int> crowdFds;
        QByteArray answer;
        std::atomic<bool> done = false;
        // Connecting can block when the inbox does not accept quickly enough, so it must not
        // happen on the thread that turns the event loop.
        std::thread client([&] {
            for (int i = 0; i < crowd.size; ++i) {
                const int fd = rawConnect(endpoint.path);
                if (fd < 0)
                    break;
                sendAll(fd, crowd.sent);
                crowdFds.push_back(fd);
            }
            const int real = rawConnect(endpoint.path);
            sendAll(real, instructionLine);
            answer = readAll(real);
            ::close(real);
            done = true;
        });
        // Kept in a variable rather than asserted: the inbox must be closed and the client joined
        // first, as leaving with a running thread would end the whole test program.
        const bool answered = spinUntil([&] { return bool(done); });
        // Silent peers send no card, so there is nothing to count for them.
        if (!crowd.sent.isEmpty()) {
            EXPECT_TRUE(spinUntil([&] { return held.size() == size_t(crowd.size); })) << held.size();
        }
        inbox->close(); // frees a client stuck in connect, whatever happened
        client.join();
        EXPECT_TRUE(answered);
        EXPECT_EQ(replyIn(answer), (ToolReply {"Be brief.", false}));
        for (const int fd : crowdFds)
            ::close(fd);
    }
}

TEST(ToolInboxTest, OneReplyPerConnectionWhoeverAnswersAndWhenever)
{
    const Endpoint endpoint = endpointIn("once");
    // Holds copies of each Reply, which stay callable after the callback has returned and even
    // after the inbox is gone.
    std::vector<ToolInbox::Reply> kept;
    auto inbox = ToolInbox::open(
        endpoint, nullptr, [&](const HandOffRequest&, ToolInbox::Reply reply) { kept.push_back(reply); });
    ASSERT_TRUE(inbox);

    const int first = rawConnect(endpoint.path);
    sendAll(first, cardLine("Twice"));
    ASSERT_TRUE(spinUntil([&] { return kept.size() == 1; }));
    // Two answers, the second from another thread: one line only.
    kept[0](ToolReply {"first", false});
    std::thread([&] { kept[0](ToolReply {"second", false}); }).join();
    // No events are processed during this read, so the line and the close after it must arrive
    // without help from the main thread's loop.
    EXPECT_EQ(replyIn(readAll(first)), (ToolReply {"first", false}));
    ::close(first);

    // A card still waiting when the inbox closes is dropped without a line; its late answer writes nothing.
    const int second = rawConnect(endpoint.path);
    sendAll(second, cardLine("Held"));
    ASSERT_TRUE(spinUntil([&] { return kept.size() == 2; }));
    inbox->close();
    // The connection ends with no bytes at all, not with an error line.
    EXPECT_EQ(readAll(second), QByteArray());
    kept[1](ToolReply {"late", false});
    inbox->close(); // a second close does nothing
    ::close(second);
    // New connections find nothing.
    EXPECT_EQ(rawConnect(endpoint.path), -1);
    inbox.reset();
    kept[1](ToolReply {"after the inbox is gone", false});
}

TEST(ToolInboxTest, OneServerPerSocketAndOnlyItsOwnFileIsRemoved)
{
    const Endpoint endpoint = endpointIn("owner");
    Received received;
    auto first = ToolInbox::open(endpoint, nullptr, addingReceive(received));
    ASSERT_TRUE(first);
    // A listening server keeps its socket: the second open yields nothing and leaves the file in
    // place.
    EXPECT_FALSE(ToolInbox::open(endpoint, nullptr, addingReceive(received)));
    EXPECT_TRUE(QFile::exists(endpoint.path));
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(endpoint.path).constData(), &st), 0);
    // Only the owner may read or write the socket file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another instance took the path over (say, after this one's file was removed by hand).
    ASSERT_EQ(::unlink(QFile::encodeName(endpoint.path).constData()), 0);
    // With its name gone, the first inbox still listens but can no longer be reached, so the path
    // is free for a new socket.
    auto second = ToolInbox::open(endpoint, nullptr, addingReceive(received));
    ASSERT_TRUE(second);
    // The path now names the second inbox's file, so the first must refuse to remove it, both here
    // and in its close(). Otherwise it would cut new clients off from a running server.
    EXPECT_FALSE(first->file().remove());
    first->close();
    EXPECT_TRUE(QFile::exists(endpoint.path));
    second->close();
    EXPECT_FALSE(QFile::exists(endpoint.path));
}

TEST(ToolInboxTest, AStaleSocketFileIsReplaced)
{
    const Endpoint endpoint = endpointIn("stale");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto address = Socket::address(endpoint.path);
        // Binding creates the file, and closing the descriptor does not remove it. A later bind to
        // the same path fails as long as the file is there, so the inbox has to clear it away
        // first.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)), 0);
        ::close(fd); // a crashed run's file, nobody listening
    }
    Received received;
    auto inbox = ToolInbox::open(endpoint, nullptr, addingReceive(received));
    ASSERT_TRUE(inbox);
    const int fd = rawConnect(endpoint.path);
    sendAll(fd, cardLine("After a crash"));
    QByteArray all;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        all = readAll(fd);
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return bool(done); }));
    reader.join();
    ::close(fd);
    EXPECT_EQ(replyIn(all), ToolReply::added("After a crash", Landing::top));
}

TEST(ToolInboxTest, AnotherUsersPeerGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A folder every user can search, so that only the peer check stands in the way: one in the
    // temporary folder, since the test's own folders are private.
    const QString temporary = QDir::tempPath();
    struct stat st { };
    if (::stat(QFile::encodeName(temporary).constData(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
        GTEST_SKIP() << "other users cannot pass through " << temporary.toStdString();
    // mkdtemp replaces the six X characters in place, so from then on this array holds the
    // folder's real name.
    QByteArray dir = QFile::encodeName(temporary) + "/pinwick-stranger-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir.data()));
    // Set up as soon as the folder exists, so that the later skip and failed assertions remove it
    // too. The child leaves through _exit, which runs no destructors, and so does not delete the
    // folder under the parent.
    const auto removed = qScopeGuard([&] { QDir(QFile::decodeName(dir)).removeRecursively(); });
    ::chmod(dir.constData(), 0755);
    const Endpoint endpoint(QString("stranger"), QFile::decodeName(dir));
    if (!Socket::address(endpoint.path))
        GTEST_SKIP() << "no socket path fits in " << temporary.toStdString();
    Received received;
    auto inbox = ToolInbox::open(endpoint, nullptr, addingReceive(received));
    ASSERT_TRUE(inbox);
    ::chmod(QFile::encodeName(endpoint.path).constData(), 0666);

    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user has changed, the process may no longer change its
        // group. Each exit code names the step that failed: 2 for the identity, 3 for the
        // connection, 4 for an unexpected reply.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = rawConnect(endpoint.path);
        if (fd < 0)
            ::_exit(3);
        sendAll(fd, cardLine("Stranger"));
        ::_exit(readAll(fd).isEmpty() ? 0 : 4);
    }
    int status = -1;
    // WNOHANG keeps the parent from blocking, so that the inbox's events go on being handled while
    // the child waits for its connection to close.
    ASSERT_TRUE(spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A few more turns of the loop, so that a request wrongly queued for the callback would arrive
    // before the check that there is none.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(received.requests.empty());
    inbox.reset();
}
