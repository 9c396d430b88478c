#include "app/StatusItem.h"

#include "look/AppIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace pinwick {

const char* StatusItem::noTrayMessage
    = "Pinwick: no system tray is running, so Pinwick's menu is on the stack's menu button";

StatusItem::StatusItem(QMenu* menu)
    : m_menu(menu)
    , m_tray(std::make_unique<QSystemTrayIcon>(AppIcon::icon()))
{
    m_tray->setToolTip(QStringLiteral("Pinwick"));
    m_tray->setContextMenu(m_menu.get());
    // A left click opens the same menu, as a status item's does.
    connect(
        m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_menu->popup(
                    m_tray->geometry().isValid() ? m_tray->geometry().bottomLeft() : QCursor::pos());
        });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qInfo("%s", noTrayMessage);
    m_tray->show();
}

StatusItem::~StatusItem()
{
    m_tray->setContextMenu(nullptr);
}

} // namespace pinwick
