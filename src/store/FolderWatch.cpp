#include "store/FolderWatch.h"

#include "fs/FileStatus.h"
#include "fs/Folders.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace pinwick {

namespace {

constexpr int latencyMs = 250;

// IN_MODIFY and IN_CLOSE_WRITE catch edits in place that replace nothing.
constexpr uint32_t contentMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t anchorMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool isFolder(const QString& path)
{
    const auto status = fileStatus(path, Follow::links);
    return status.ok() && status->kind == EntryKind::folder;
}

} // namespace

std::unique_ptr<FolderWatch> FolderWatch::create(const QString& folder, std::function<void()> onChange)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<FolderWatch>(new FolderWatch(QDir::cleanPath(folder), std::move(onChange), fd));
}

FolderWatch::FolderWatch(QString folder, std::function<void()> onChange, int fd)
    : m_folder(std::move(folder))
    , m_onChange(std::move(onChange))
    , m_fd(fd)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(latencyMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The owner may end the watch from inside the call.
        const auto call = m_onChange;
        if (call)
            call();
    });
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    rearm();
}

FolderWatch::~FolderWatch()
{
    m_timer->stop();
    m_notifier->setEnabled(false);
    ::close(m_fd);
}

void FolderWatch::watch(const QString& path, Role role, bool wanted)
{
    Watched& current = m_byPath[path];
    int wd = -1;
    if (wanted) {
        wd = ::inotify_add_watch(
            m_fd, QFile::encodeName(path).constData(), role == Role::anchor ? anchorMask : contentMask);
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
}

void FolderWatch::rearm()
{
    const bool folderThere = isFolder(m_folder);
    watch(m_folder, Role::folder, folderThere);
    for (const char* shelf : {"Backlog", "Archive"}) {
        const QString path = m_folder + u'/' + QLatin1StringView(shelf);
        watch(path, Role::shelf, folderThere && isFolder(path));
    }
    QString anchor;
    if (!folderThere) {
        anchor = parentOf(m_folder);
        while (!isFolder(anchor) && parentOf(anchor) != anchor)
            anchor = parentOf(anchor);
    }
    for (auto it = m_byPath.begin(); it != m_byPath.end();) {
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
        watch(anchor, Role::anchor, true);
}

QString FolderWatch::nextComponentBelow(const QString& anchor) const
{
    const QString prefix = anchor.endsWith(u'/') ? anchor : anchor + u'/';
    if (!m_folder.startsWith(prefix))
        return {};
    const QString rest = m_folder.sliced(prefix.size());
    return rest.section(u'/', 0, 0);
}

void FolderWatch::readEvents()
{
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
                continue;
            }
            if (!(event->mask & IN_IGNORED))
                changed = true;
        }
    }
    if (structure) {
        const bool hadFolder = m_byPath.contains(m_folder);
        rearm();
        // The folder appeared again, maybe with files already in it.
        if (!hadFolder && m_byPath.contains(m_folder))
            changed = true;
    }
    if (changed && !m_timer->isActive())
        m_timer->start();
}

} // namespace pinwick
