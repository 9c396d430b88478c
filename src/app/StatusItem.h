#pragma once

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace pinwick {

// The tray icon with the application menu. Without a tray host it still waits for one (Qt docks the
// icon when a host starts later) and says once why it is not shown; the stack's menu button carries
// the same menu meanwhile.
class StatusItem : public QObject {
    Q_OBJECT
public:
    // Takes the menu.
    explicit StatusItem(QMenu* menu);
    ~StatusItem() override;

    QSystemTrayIcon* tray() const { return m_tray.get(); }
    QMenu* menu() const { return m_menu.get(); }

    static const char* noTrayMessage;

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

} // namespace pinwick
