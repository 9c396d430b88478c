#pragma once

#include <QSize>
#include <QWidget>

namespace pinwick {

// The base of every window in the settings look: always light (its own palette and the
// Fusion style, whatever the desktop theme), Ctrl+W closes it, the controls' own focus rings
// follow the focus, and its labels are drawn again when the contrast setting changes.
// Closing only hides it; its owner keeps it.
class SettingsLookWindow : public QWidget {
    Q_OBJECT
public:
    SettingsLookWindow(QSize size, const QString& title, bool resizable, QWidget* parent = nullptr);
    ~SettingsLookWindow() override;

protected:
    bool event(QEvent* event) override;
    // Redraws the focus rings around the old and the new focused view.
    virtual void focusMoved(QWidget* old, QWidget* now);

private:
    void redrawFocus(QWidget* around);
    void contrastChanged();
};

} // namespace pinwick
