#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace pinwick {

// Calls onChange on the main thread after anything changed below the notes
// folder: card files added, removed, renamed or edited in place, in the folder
// and in its Backlog and Archive (also when those appear later), and the folder
// itself deleted or made again. Changes within 0.25 s of the first one are
// reported together. No detail is given: the owner re-reads the folder.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    // inotify_add_watch, or a stand-in for tests: the watch descriptor, or -1 with errno set.
    using AddWatch = std::function<int(int fd, const char* path, uint32_t mask)>;

    // Nothing, and a log line saying why, when inotify cannot be used or one of
    // the folders cannot be watched (at the per-user watch limit, for one).
    // How long changes are gathered before one report.
    static constexpr std::chrono::milliseconds latency {250};

    static std::unique_ptr<FolderWatch> create(const QString& folder, std::function<void()> onChange);
    static std::unique_ptr<FolderWatch> create(
        const QString& folder, std::function<void()> onChange, AddWatch addWatch);
    ~FolderWatch() override;

private:
    enum class Role { folder, shelf, anchor };

    FolderWatch(QString folder, std::function<void()> onChange, int fd, AddWatch addWatch);
    void readEvents();
    // Watches what exists now: the folder and its shelves, or, while the folder
    // is missing, the nearest folder above it that exists. False, logged, when
    // one of them cannot be watched.
    bool rearm();
    bool watch(const QString& path, Role role, bool wanted);
    // The name inside an anchor that leads towards the notes folder.
    QString nextComponentBelow(const QString& anchor) const;

    QString m_folder;
    std::function<void()> m_onChange;
    AddWatch m_addWatch;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_timer = nullptr;
    struct Watched {
        int wd = -1;
        QString path;
    };
    // By path: the folder, "Backlog", "Archive", and the anchor.
    QHash<QString, Watched> m_byPath;
    QHash<int, std::pair<QString, Role>> m_byWd;
};

} // namespace pinwick
