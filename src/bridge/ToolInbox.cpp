/*
 * Serves a local socket on which each connection sends one line of JSON and gets one line back. A
 * server thread owns the connections and runs a poll loop; requests that need the application are
 * queued to the main thread, and their replies come back through a locked list whose eventfd wakes
 * the poll. A connection goes from reading to writing, by way of waiting when the main thread owes
 * the answer, and is then dropped. open() belongs on the main thread, because queued calls run on
 * the thread that made the context object.
 */
#include "bridge/ToolInbox.h"

#include "handoff/InstructionSource.h"
#include "handoff/Json.h"
#include "handoff/Socket.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pinwick {

const QString ToolInbox::couldNotRead
    = QStringLiteral("Pinwick couldn't read the card it was sent. Nothing was saved.");

const QByteArray ToolInbox::reopenRequest = QByteArrayLiteral("{\"request\":\"reopen\"}");

namespace {

using Clock = std::chrono::steady_clock;

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

// Compares the device and inode noted in open() with what is at the path now. lstat looks at the
// entry itself, so a symbolic link put there does not match through its target.
bool ToolInbox::File::remove() const
{
    struct stat st { };
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return false;
    if (quint64(st.st_dev) != device || quint64(st.st_ino) != inode)
        return false; // another instance's socket now
    return ::unlink(name.constData()) == 0;
}

// What the reply functions share with the server thread; it outlives the inbox while a reply function
// is still held somewhere (a held card), so a late reply finds a closed flag, never a dead object.
struct ToolInbox::Shared {
    std::mutex lock;
    bool closed = false;
    std::vector<std::pair<quint64, ToolReply>> replies; // produced on the main thread, written by the server
    int wake = -1; // eventfd; closed only when the last holder lets go

    ~Shared() { closeQuietly(wake); }

    // May be called from any thread. The poke comes after the lock is released, so the server
    // thread does not wake up only to wait for the mutex.
    void post(quint64 id, const ToolReply& reply)
    {
        {
            std::lock_guard guard(lock);
            if (closed)
                return;
            replies.emplace_back(id, reply);
        }
        poke();
    }
    void poke() const
    {
        // An eventfd adds up what is written to it: three pokes before a read leave a count of 3,
        // and one read sets it back to 0. Wake-ups may merge because takeReplies() empties the
        // whole list.
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }
};

struct ToolInbox::Server {
    // Reading and writing have deadlines and are polled; waiting has neither and ends only with a
    // reply or the shutdown.
    enum class State { reading, waiting, writing };
    struct Connection {
        int fd = -1;
        State state = State::reading;
        QByteArray buffer; // what was read, or what is left to write
        Clock::time_point deadline;
    };

    std::shared_ptr<Shared> shared;
    Limits limits;
    InstructionText instruction;
    Receive receive;
    std::function<void()> reopen;
    QObject* mainContext = nullptr; // lives on the main thread until the server thread has ended
    std::unique_ptr<QObject> context;
    int listener = -1;
    std::map<quint64, Connection> connections;
    // Ids count up and are not reused, unlike descriptors, so a late reply can't reach a newer
    // connection.
    quint64 nextId = 1;
    Clock::time_point acceptPausedUntil; // out of descriptors: a pending connection would wake poll at once
    std::thread thread;

    void run();
    void acceptAll();
    int busy() const; // connections being read or written, not those waiting for the main thread
    void readFrom(quint64 id, Connection& connection);
    void handleLine(quint64 id, Connection& connection, const std::optional<QByteArray>& line, bool tooLong);
    void startReply(Connection& connection, const ToolReply& reply);
    void writeTo(Connection& connection);
    void drop(quint64 id);
    void takeReplies();
    Reply replyFunction(quint64 id) const;
};

// The flag is shared by all copies of the returned function: the first call through any copy
// counts and later ones do nothing. Shared is held weakly, so a call after it is gone has no
// effect.
ToolInbox::Reply ToolInbox::Server::replyFunction(quint64 id) const
{
    auto once = std::make_shared<std::atomic<bool>>(false);
    return [weak = std::weak_ptr<Shared>(shared), id, once](const ToolReply& reply) {
        if (once->exchange(true))
            return;
        if (const std::shared_ptr<Shared> s = weak.lock())
            s->post(id, reply);
    };
}

// Erasing the entry ends every reference to the connection, so a caller must not touch its own
// after this.
void ToolInbox::Server::drop(quint64 id)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return;
    ::shutdown(it->second.fd, SHUT_RDWR);
    ::close(it->second.fd);
    connections.erase(it);
}

// Only prepares the reply and gives it a fresh deadline; the bytes go out in writeTo(), which the
// callers' loops run next.
void ToolInbox::Server::startReply(Connection& connection, const ToolReply& reply)
{
    connection.state = State::writing;
    connection.buffer = reply.line() + '\n';
    connection.deadline = Clock::now() + limits.sendTimeout;
}

// An empty buffer on return means finished or failed, and the caller drops the connection.
// Anything left waits for POLLOUT: if 10 of 30 bytes are taken, the other 20 stay in the buffer.
void ToolInbox::Server::writeTo(Connection& connection)
{
    while (!connection.buffer.isEmpty()) {
        // Without MSG_NOSIGNAL, a peer that has hung up would raise SIGPIPE, which by default ends
        // the process.
        const ssize_t n = ::send(connection.fd, connection.buffer.constData(),
            size_t(connection.buffer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the peer reads slowly: wait for room, until the deadline
        if (n <= 0) {
            connection.buffer.clear(); // a failed write is not reported; the connection ends all the same
            return;
        }
        connection.buffer.remove(0, n);
    }
}

// Runs on the server thread and leaves the connection writing, when the answer is known here, or
// waiting, when the main thread must give it. An absent line means that nothing usable came. The
// queued calls capture copies and not the connection, which belongs to this thread.
void ToolInbox::Server::handleLine(
    quint64 id, Connection& connection, const std::optional<QByteArray>& line, bool tooLong)
{
    connection.buffer.clear();
    if (tooLong)
        return startReply(connection, AddCard::reply(AddCard::Refusal::tooLong));
    if (!line)
        return startReply(connection, {couldNotRead, true});
    const std::optional<QJsonObject> members = json::parseObject(*line);
    if (!members)
        return startReply(connection, {couldNotRead, true});
    // Without a reopen function the request falls through to the checks below. With one, the peer
    // is answered at once, before the main thread has run it.
    if (reopen && members->value(QLatin1String("request")) == QLatin1String("reopen")) {
        QMetaObject::invokeMethod(
            mainContext,
            [shared = shared, reopen = reopen] {
                {
                    std::lock_guard guard(shared->lock);
                    if (shared->closed)
                        return;
                }
                reopen();
            },
            Qt::QueuedConnection);
        return startReply(connection, {QStringLiteral("Pinwick is running."), false});
    }
    if (InstructionSource::isRequest(*members)) {
        if (!instruction)
            return startReply(connection, {couldNotRead, true});
        connection.state = State::waiting;
        QMetaObject::invokeMethod(
            mainContext,
            [shared = shared, text = instruction, reply = replyFunction(id)] {
                {
                    // The inner block frees the mutex before the reply is made: post() locks the
                    // same mutex, and std::mutex can't be locked twice by one thread.
                    std::lock_guard guard(shared->lock);
                    if (shared->closed)
                        return;
                }
                reply({text(), false});
            },
            Qt::QueuedConnection);
        return;
    }
    // A refusal is answered from here without troubling the main thread.
    auto parsed = HandOffRequest::parse(*members);
    if (const auto* refusal = std::get_if<AddCard::Refusal>(&parsed))
        return startReply(connection, AddCard::reply(*refusal));
    connection.state = State::waiting;
    QMetaObject::invokeMethod(
        mainContext,
        [shared = shared, receive = receive, request = std::get<HandOffRequest>(std::move(parsed)),
            reply = replyFunction(id)] {
            {
                std::lock_guard guard(shared->lock);
                if (shared->closed)
                    return;
            }
            // The receiver may answer now or keep the reply function for later; the connection
            // stays waiting until then.
            receive(request, reply);
        },
        Qt::QueuedConnection);
}

// Reads until a line is complete, the input ends or fails, or the socket is empty for now. In the
// last case the partial line stays in the buffer for the next call.
void ToolInbox::Server::readFrom(quint64 id, Connection& connection)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0)
            return handleLine(id, connection, std::nullopt, false);
        if (n == 0) // the peer's end of input: a partial line counts as the line
            return handleLine(id, connection,
                connection.buffer.isEmpty() ? std::nullopt : std::optional(connection.buffer), false);
        const qsizetype before = connection.buffer.size();
        connection.buffer.append(chunk, n);
        // Each chunk moves the deadline on, so readIdle limits the silence between chunks, not the
        // whole time a line takes.
        connection.deadline = Clock::now() + limits.readIdle;
        // Only the new bytes are searched: with 100 bytes held and 50 added, the search starts at
        // index 100.
        const qsizetype newline = connection.buffer.indexOf('\n', before);
        if (newline >= 0) {
            // The newline's index is the line's length, so a line of exactly lineLimit bytes
            // passes and one byte more is refused. Whatever follows the newline is thrown away.
            if (newline > limits.lineLimit)
                return handleLine(id, connection, std::nullopt, true);
            const QByteArray line = connection.buffer.left(newline);
            connection.buffer.clear();
            return handleLine(id, connection, line, false);
        }
        // Stops a line that never ends: the buffer can pass the limit by one chunk at most, 65536
        // bytes.
        if (connection.buffer.size() > limits.lineLimit)
            return handleLine(id, connection, std::nullopt, true);
    }
}

// Takes three quarters of the soft descriptor limit, but at least 64: 1024 gives 1024 - 256 = 768,
// while 40 gives 30 and is raised to 64. The cap of 1 << 20 comes first, so an unlimited value
// still fits an int.
int ToolInbox::defaultReadingLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 64;
    const rlim_t open = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    // A quarter stays for the rest of the application: card files, windows, the folder watch.
    return int(std::max<rlim_t>(open - open / 4, 64));
}

int ToolInbox::Server::busy() const
{
    return int(std::count_if(connections.begin(), connections.end(),
        [](const auto& entry) { return entry.second.state != State::waiting; }));
}

// Takes pending connections until none is left or the limit is reached. A failed or refused accept
// also uses up a turn, since continue still raises the count, so one call can't go on forever; the
// listener fires again for the rest.
void ToolInbox::Server::acceptAll()
{
    for (int served = busy(); served < limits.reading; ++served) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // The connection stays pending, and run() leaves the listener unwatched until the
            // pause is over.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
            return; // nothing pending: try again when the listener fires
        }
        if (!Socket::peerIsOwnUser(fd)) {
            ::close(fd); // another user gets nothing from us, not even a refusal
            continue;
        }
        Connection connection;
        connection.fd = fd;
        connection.deadline = Clock::now() + limits.readIdle;
        connections.emplace(nextId++, std::move(connection));
    }
}

// Swapping the list out keeps the lock short, so the main thread can post while the sockets are
// written.
void ToolInbox::Server::takeReplies()
{
    std::vector<std::pair<quint64, ToolReply>> replies;
    {
        std::lock_guard guard(shared->lock);
        replies.swap(shared->replies);
    }
    for (const auto& [id, reply] : replies) {
        const auto it = connections.find(id);
        // A reply whose connection is gone or no longer waiting is discarded.
        if (it != connections.end() && it->second.state == State::waiting) {
            startReply(it->second, reply);
            // Tries to send at once; what does not fit is left for run() to send when there is
            // room.
            writeTo(it->second);
            if (it->second.buffer.isEmpty())
                drop(id);
        }
    }
}

// Each pass checks the closed flag, builds the poll list, waits, takes replies, serves the
// connections and accepts new ones last. fds[0] is the wake descriptor, fds[1] the listener, and
// fds[i + 2] belongs to ids[i]; the two lists must grow together.
void ToolInbox::Server::run()
{
    std::vector<pollfd> fds;
    std::vector<quint64> ids;
    for (;;) {
        {
            std::lock_guard guard(shared->lock);
            if (shared->closed)
                break;
        }
        fds.clear();
        ids.clear();
        fds.push_back({shared->wake, POLLIN, 0});
        const bool paused = Clock::now() < acceptPausedUntil;
        // Added even when it is not to be watched, so the offset of 2 holds; with no events asked
        // for, it reports no POLLIN.
        fds.push_back({listener, 0, 0});
        // The latest possible time stands for no deadline, and poll then waits until something
        // happens.
        auto nearest = paused ? acceptPausedUntil : Clock::time_point::max();
        for (auto& [id, connection] : connections) {
            if (connection.state == State::waiting)
                continue; // the main thread owes its reply; no time limit here
            fds.push_back({connection.fd, short(connection.state == State::reading ? POLLIN : POLLOUT), 0});
            ids.push_back(id);
            nearest = std::min(nearest, connection.deadline);
        }
        // At the limit new peers stay in the listener's queue. ids leaves out waiting connections,
        // so held cards don't use up the limit.
        if (!paused && int(ids.size()) < limits.reading)
            fds[1].events = POLLIN;
        int timeout = -1;
        if (nearest != Clock::time_point::max()) {
            // Rounded up: 0.4 ms left becomes 1, where 0 would make poll return at once, over and
            // over, until the deadline. A deadline already past is clamped to 0, since a negative
            // timeout means no limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
            timeout = int(std::clamp<long long>(left, 0, INT_MAX));
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        // An interrupted wait goes on with no events set, so deadlines are still checked.
        if (ready < 0 && errno != EINTR)
            break;

        // The count is cleared before the replies are taken. The other way round, a reply posted
        // between the two steps would lose its wake-up and could lie there until something else
        // woke the poll.
        if (fds[0].revents & POLLIN) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t n = ::read(shared->wake, &count, sizeof count);
        }
        takeReplies();

        const auto now = Clock::now();
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto it = connections.find(ids[i]);
            if (it == connections.end())
                continue;
            Connection& connection = it->second;
            const short events = fds[i + 2].revents;
            if (connection.state == State::reading) {
                // Errors and hang-ups go this way too; recv tells them apart from data.
                if (events)
                    readFrom(ids[i], connection);
                else if (now >= connection.deadline) // silence: what came so far is the line
                    handleLine(ids[i], connection,
                        connection.buffer.isEmpty() ? std::nullopt : std::optional(connection.buffer), false);
            } else if (connection.state == State::writing && now >= connection.deadline) {
                // With an empty buffer writeTo() has nothing to send, and the connection is
                // dropped below.
                connection.buffer.clear(); // the peer never read its reply
            }
            // Not an else: a connection whose line was just answered begins writing in this same
            // pass.
            if (connection.state == State::writing) {
                if (events & (POLLERR | POLLHUP))
                    connection.buffer.clear();
                writeTo(connection);
                if (connection.buffer.isEmpty())
                    drop(ids[i]);
            }
        }
        if (fds[1].revents & POLLIN)
            acceptAll();
    }
    // Shut every connection down before closing any, so no reply can reach a reused descriptor.
    for (auto& [id, connection] : connections)
        ::shutdown(connection.fd, SHUT_RDWR);
    for (auto& [id, connection] : connections)
        ::close(connection.fd);
    connections.clear();
    ::close(listener);
    listener = -1;
}

std::unique_ptr<ToolInbox> ToolInbox::open(
    const Endpoint& endpoint, InstructionText instruction, Receive receive)
{
    // Uses the default limits.
    return open(endpoint, std::move(instruction), std::move(receive), Limits {});
}

std::unique_ptr<ToolInbox> ToolInbox::open(
    const Endpoint& endpoint, InstructionText instruction, Receive receive, Limits limits)
{
    // With no reopen function, a reopen request gets no special treatment.
    return open(endpoint, std::move(instruction), std::move(receive), limits, nullptr);
}

// Returns null if any step fails, with the descriptors opened so far closed again. The server
// thread starts only when everything is in place.
std::unique_ptr<ToolInbox> ToolInbox::open(const Endpoint& endpoint, InstructionText instruction,
    Receive receive, Limits limits, std::function<void()> reopen)
{
    const std::optional<int> listener = Socket::listen(endpoint.path);
    if (!listener)
        return nullptr;
    // Taken from the path, because fstat on a socket descriptor describes the socket and not its
    // file, and remove() compares the file.
    struct stat st { };
    if (::lstat(QFile::encodeName(endpoint.path).constData(), &st) != 0) {
        ::close(*listener);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // acceptAll() calls accept until nothing is pending; on a blocking listener that last call
    // would hold up the whole server thread.
    if (wake < 0 || ::fcntl(*listener, F_SETFL, ::fcntl(*listener, F_GETFL) | O_NONBLOCK) != 0) {
        closeQuietly(wake);
        ::close(*listener);
        return nullptr;
    }
    std::unique_ptr<ToolInbox> inbox(new ToolInbox);
    inbox->m_file = {endpoint.path, quint64(st.st_dev), quint64(st.st_ino)};
    inbox->m_shared = std::make_shared<Shared>();
    inbox->m_shared->wake = wake;
    auto server = std::make_unique<Server>();
    server->shared = inbox->m_shared;
    server->limits = limits;
    server->instruction = std::move(instruction);
    server->receive = std::move(receive);
    server->reopen = std::move(reopen);
    // Belongs to the calling thread, whose event loop therefore runs the queued calls.
    server->context = std::make_unique<QObject>();
    server->mainContext = server->context.get();
    server->listener = *listener;
    Server* raw = server.get();
    // The thread reads these fields without a lock, so they must all be set by now. The raw
    // pointer stays good when the unique_ptr is moved, as the Server itself does not move.
    server->thread = std::thread([raw] { raw->run(); });
    inbox->m_server = std::move(server);
    return inbox;
}

// Sets the flag, wakes the poll and joins, in that order: without the poke the thread could sleep
// on with no deadline. The Server goes only after the join, since its thread uses it until then,
// and calls still queued for its context go with it. Peers still waiting are cut off without a
// reply. A second call does nothing.
void ToolInbox::close()
{
    if (!m_server)
        return;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->closed = true;
        m_shared->replies.clear();
    }
    m_shared->poke();
    m_server->thread.join();
    m_server.reset();
    m_file.remove();
}

ToolInbox::~ToolInbox()
{
    close();
}

} // namespace pinwick
