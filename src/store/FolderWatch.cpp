/*
 * Turns inotify events on a few folders into one delayed call of the owner's callback. The
 * notifier runs readEvents, which drains the descriptor, judges each event by the role of its
 * watch, calls rearm when folders may have come or gone, and starts the timer that ends in the
 * callback. rearm brings the watches in line with the folders that exist, through watch, which
 * keeps the maps by path and by descriptor in step. While the notes folder is missing, a folder
 * above it is watched so that its return is noticed.
 */
#include "store/FolderWatch.h"

#include "fs/AtomicWrite.h"
#include "fs/FileStatus.h"
#include "fs/Folders.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace pinwick {

namespace {

// IN_MODIFY and IN_CLOSE_WRITE catch edits in place that replace nothing.
constexpr uint32_t contentMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t anchorMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool isFolder(const QString& path)
{
    const auto status = fileStatus(path, Follow::links);
    return status.ok() && status->kind == EntryKind::folder;
}

void logFailure(const QString& path, int error)
{
    const QString why = error == ENOSPC
        ? QStringLiteral("the limit of folder watches is reached (fs.inotify.max_user_watches)")
        : error == EMFILE
        ? QStringLiteral("the limit of inotify instances is reached (fs.inotify.max_user_instances)")
        : QString::fromLocal8Bit(std::strerror(error));
    qWarning("Pinwick: %s",
        qUtf8Printable(QStringLiteral("Could not watch ") + path + QStringLiteral(": ") + why));
}

} // namespace

std::unique_ptr<FolderWatch> FolderWatch::create(const QString& folder, std::function<void()> onChange)
{
    return create(folder, std::move(onChange),
        [](int fd, const char* path, uint32_t mask) { return ::inotify_add_watch(fd, path, mask); });
}

std::unique_ptr<FolderWatch> FolderWatch::create(
    const QString& folder, std::function<void()> onChange, AddWatch addWatch)
{
    // readEvents reads until nothing is left; without IN_NONBLOCK its last read would block the
    // thread.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        logFailure(folder, errno);
        return nullptr;
    }
    std::unique_ptr<FolderWatch> watch(
        new FolderWatch(QDir::cleanPath(folder), std::move(onChange), fd, std::move(addWatch)));
    // A watch that misses a folder would never report its changes: better none,
    // so that the owner takes in changes by other means.
    if (!watch->rearm())
        return nullptr;
    return watch;
}

FolderWatch::FolderWatch(QString folder, std::function<void()> onChange, int fd, AddWatch addWatch)
    : m_folder(std::move(folder))
    , m_onChange(std::move(onChange))
    , m_addWatch(std::move(addWatch))
    , m_fd(fd)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(latency);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The owner may end the watch from inside the call.
        const auto call = m_onChange;
        if (call)
            call();
    });
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
}

FolderWatch::~FolderWatch()
{
    m_timer->stop();
    // The notifier is a child and outlives this body, so it has to stop watching the descriptor
    // before that is closed.
    m_notifier->setEnabled(false);
    ::close(m_fd);
}

bool FolderWatch::watch(const QString& path, Role role, bool wanted)
{
    Watched& current = m_byPath[path];
    int wd = -1;
    bool ok = true;
    if (wanted) {
        // inotify gives a folder that is already watched its old descriptor again, so repeating
        // this on every rearm is harmless, while a new folder at the same path gets a different
        // one.
        wd = m_addWatch(
            m_fd, QFile::encodeName(path).constData(), role == Role::anchor ? anchorMask : contentMask);
        if (wd < 0) {
            const int error = errno;
            // A folder removed meanwhile is no failure: the next event rearms.
            ok = error == ENOENT || error == ENOTDIR;
            if (!ok)
                logFailure(path, error);
        }
    }
    if (current.wd >= 0 && current.wd != wd) {
        // The path now names another folder, or none: the old one is no longer ours.
        if (m_byWd.value(current.wd).first == path) {
            m_byWd.remove(current.wd);
            ::inotify_rm_watch(m_fd, current.wd);
        }
    }
    current.wd = wd;
    current.path = path;
    if (wd >= 0)
        m_byWd.insert(wd, {path, role});
    else
        m_byPath.remove(path);
    return ok;
}

bool FolderWatch::rearm()
{
    const bool folderThere = isFolder(m_folder);
    bool ok = watch(m_folder, Role::folder, folderThere);
    for (const char* shelf : {"Backlog", "Archive"}) {
        const QString path = m_folder + u'/' + QLatin1StringView(shelf);
        // watch stands before ok so that it runs even after an earlier failure. It is called for a
        // missing shelf too, which drops the shelf's old watch.
        ok = watch(path, Role::shelf, folderThere && isFolder(path)) && ok;
    }
    QString anchor;
    if (!folderThere) {
        // Climbs to the nearest folder that exists: for "/data/work/notes" with "work" gone, the
        // anchor is "/data". The climb ends where a path is its own parent.
        anchor = parentOf(m_folder);
        while (!isFolder(anchor) && parentOf(anchor) != anchor)
            anchor = parentOf(anchor);
    }
    for (auto it = m_byPath.begin(); it != m_byPath.end();) {
        // Once the notes folder is back, anchor is empty, so an anchor watch left from before
        // counts as stale here.
        const bool stale = m_byWd.value(it->wd).second == Role::anchor && it.key() != anchor;
        if (stale) {
            m_byWd.remove(it->wd);
            ::inotify_rm_watch(m_fd, it->wd);
            it = m_byPath.erase(it);
        } else {
            ++it;
        }
    }
    if (!anchor.isEmpty())
        ok = watch(anchor, Role::anchor, true) && ok;
    return ok;
}

QString FolderWatch::nextComponentBelow(const QString& anchor) const
{
    // The root already ends in a slash, and a second one would match no path. For the folder
    // "/data/work/notes" and the anchor "/data", the result is "work".
    const QString prefix = anchor.endsWith(u'/') ? anchor : anchor + u'/';
    if (!m_folder.startsWith(prefix))
        return {};
    const QString rest = m_folder.sliced(prefix.size());
    return rest.section(u'/', 0, 0);
}

void FolderWatch::readEvents()
{
    // Aligned because the bytes are read as inotify_event, and with room for at least 16 events
    // carrying the longest names: a read fails when the next event does not fit.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool changed = false;
    bool structure = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            // Events were lost, so anything may have changed. This stands before the lookup
            // because an overflow event carries descriptor -1, which no watch has.
            if (event->mask & IN_Q_OVERFLOW) {
                changed = structure = true;
                continue;
            }
            const auto found = m_byWd.constFind(event->wd);
            if (found == m_byWd.constEnd())
                continue;
            const auto& [path, role] = *found;
            if (event->mask & (IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                structure = true;
            if (role == Role::anchor) {
                // Only the way down to the notes folder matters up there.
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) || name == nextComponentBelow(path))
                    structure = true;
                // Nothing is reported for the anchor itself; a report follows only if rearm finds
                // the notes folder there again.
                continue;
            }
            // The temporary files of our own writes (each failed save makes
            // and removes one) are nobody's change.
            if (event->len && isTemporaryName(QFile::decodeName(event->name)))
                continue;
            if (!(event->mask & IN_IGNORED))
                changed = true;
        }
    }
    if (structure) {
        const bool hadFolder = m_byPath.contains(m_folder);
        // Left until the queue is drained: rearm alters the map that path and role refer to in the
        // loop, and one pass serves the whole batch of events.
        rearm();
        // The folder appeared again, maybe with files already in it.
        if (!hadFolder && m_byPath.contains(m_folder))
            changed = true;
    }
    // A running timer is not restarted, so a steady stream of changes cannot keep putting the
    // report off.
    if (changed && !m_timer->isActive())
        m_timer->start();
}

} // namespace pinwick
