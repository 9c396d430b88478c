#include "look/SettingsLookWindow.h"

#include "look/ContrastSetting.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsStyle.h"
#include "look/SettingsText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStyleFactory>

namespace pinwick {

namespace {

QStyle* fusion()
{
    static QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    return style;
}

// Ctrl+W and nothing more: Shift, Alt or Super with it is another key.
bool isCloseKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods == Qt::ControlModifier && event->key() == Qt::Key_W;
}

// A widget that chose a style of its own (a slim scroll bar) keeps it.
void setStyleWhereUnset(QWidget* widget, QStyle* style)
{
    if (!widget->testAttribute(Qt::WA_SetStyle))
        widget->setStyle(style);
}

void setStyleDeep(QWidget* widget, QStyle* style)
{
    setStyleWhereUnset(widget, style);
    for (QWidget* child : widget->findChildren<QWidget*>())
        setStyleWhereUnset(child, style);
}

} // namespace

SettingsLookWindow::SettingsLookWindow(QSize size, const QString& title, bool resizable, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setStyle(fusion());
    setPalette(SettingsStyle::palette());
    setAutoFillBackground(true);
    if (resizable)
        resize(size);
    else
        setFixedSize(size);
    Qt::WindowFlags flags
        = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const bool mine = (old && old->window() == this) || (now && now->window() == this);
        if (mine)
            focusMoved(
                old && old->window() == this ? old : nullptr, now && now->window() == this ? now : nullptr);
    });
    connect(&ContrastSetting::instance(), &ContrastSetting::changed, this, [this] { contrastChanged(); });
}

SettingsLookWindow::~SettingsLookWindow()
{
    // Qt closes the window once this part is gone; focus news must not reach it then.
    disconnect(qApp, nullptr, this, nullptr);
}

bool SettingsLookWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Taken before any editor inside sees it, so Ctrl+W closes even while typing.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isCloseKey(key)) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                close();
            return true;
        }
        break;
    }
    case QEvent::ChildAdded:
        // Children made later take the window's style as well.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            setStyleDeep(child, fusion());
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (QWidget* focus = focusWidget())
            redrawFocus(focus);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void SettingsLookWindow::focusMoved(QWidget* old, QWidget* now)
{
    if (old == now)
        return;
    if (old)
        redrawFocus(old);
    if (now) {
        redrawFocus(now);
        // Keep the ring and a little room around the newly focused control in view.
        for (QWidget* up = now->parentWidget(); up && up != this; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                if (area->widget() && area->widget()->isAncestorOf(now)) {
                    area->ensureWidgetVisible(now, 4, 4);
                    break;
                }
            }
        }
    }
}

void SettingsLookWindow::redrawFocus(QWidget* around)
{
    QWidget* top = around->parentWidget() ? around->parentWidget() : around;
    top->update();
    for (QWidget* child : top->findChildren<QWidget*>())
        child->update();
}

void SettingsLookWindow::contrastChanged()
{
    for (SettingsText* text : findChildren<SettingsText*>())
        text->rerender();
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

} // namespace pinwick
