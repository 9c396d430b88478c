#pragma once

#include "app/AppMenu.h"

#include <QList>
#include <QObject>

#include <functional>

class QAction;

namespace pinwick {

// The application's key equivalents: Ctrl+Comma (Settings), Ctrl+Q (Quit), Ctrl+Plus and Ctrl+Equal
// (Bigger Text), Ctrl+Minus (Smaller Text) and Ctrl+0 (Default Text Size). Linux has no menu bar
// shared by every window, so the actions go onto each of our windows as it shows; the editing keys
// belong to the card editor itself.
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(std::function<void(MenuAction)> perform, QObject* parent = nullptr);

    const QList<QAction*>& actions() const { return m_actions; }
    // Puts the actions on a window; done by itself for every window that shows.
    void attach(QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QAction*> m_actions;
};

} // namespace pinwick
