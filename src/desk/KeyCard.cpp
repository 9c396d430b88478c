#include "desk/KeyCard.h"

#include "editor/CardTextView.h"
#include "platform/x11/Activation.h"
#include "platform/x11/KeyHold.h"
#include "platform/x11/WindowHints.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWindow>

#include <utility>

namespace pinwick {

namespace {

// How long keys wait for the card that + makes, and then for its window to take the keyboard.
constexpr std::chrono::milliseconds cardWait {5000};

std::unique_ptr<QKeyEvent> copyOf(const QKeyEvent& key)
{
    return std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
        key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(), quint16(key.count()));
}

} // namespace

KeyCard::KeyCard(Desk desk)
    : m_desk(std::move(desk))
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { stopHolding(); });
    if (qApp)
        qApp->installEventFilter(this);
}

KeyCard::~KeyCard()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyCard::isEditor(const QWidget* widget) const
{
    return qobject_cast<const CardTextView*>(widget) && m_desk.isDeskWindow(widget->window());
}

bool KeyCard::takesKeys(const QWidget* window) const
{
    if (!window || !window->isWindow() || m_desk.isDeskWindow(window))
        return false;
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

QWidget* KeyCard::editor() const
{
    if (m_editor || !m_card)
        return m_editor;
    QWidget* window = m_desk.windowFor(*m_card);
    return window ? window->findChild<CardTextView*>() : nullptr;
}

QWidget* KeyCard::window(QWidget* lastFocused) const
{
    if (lastFocused && lastFocused->isVisible() && !m_desk.isDeskWindow(lastFocused))
        return lastFocused;
    if (QWidget* editor = this->editor(); editor && editor->isVisible())
        return editor->window();
    // Another window of ours that takes the keyboard (the welcome window) is left to the usual choice.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        const bool takesKeys = !(widget->windowFlags()
            & (Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                | Qt::X11BypassWindowManagerHint));
        if (widget->isVisible() && takesKeys && type != Qt::Popup && type != Qt::ToolTip
            && !m_desk.isDeskWindow(widget))
            return nullptr;
    }
    QWidget* stack = m_desk.stackWindow();
    return stack && stack->isVisible() ? stack : nullptr;
}

void KeyCard::give(QWidget* window, bool insist)
{
    window->raise();
    if (x11::isX11() && window->windowHandle()) {
        if (insist)
            x11::Activation::insist(window->windowHandle());
        else
            x11::Activation::give(window->windowHandle());
    } else {
        window->activateWindow();
    }
}

bool KeyCard::giveBack(bool insist)
{
    if (!m_editor) {
        // Back on the desk in a new window: the caret goes where it was.
        m_editor = editor();
        if (auto* view = qobject_cast<CardTextView*>(m_editor.data()); view && m_caret)
            view->placeCaret(m_caret->first, m_caret->second);
    }
    if (!m_editor || !m_editor->isVisible())
        return false;
    QWidget* window = m_editor->window();
    give(window, insist);
    // Keys typed straight after the shortcut that shows the cards wait for the card's window.
    if (!window->isActiveWindow())
        x11::KeyHold::ask(quint32(window->winId()));
    // Focus inside a window that is not active yet waits there for its activation; the caret stays.
    // The stack window keeps its own choice (its arrows flip it once the user left its page) unless
    // the user is still typing in its page.
    if (window != m_desk.stackWindow() || pageKept())
        m_editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool KeyCard::keyboardElsewhere() const
{
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible() || m_desk.isDeskWindow(active))
        return false;
    const Qt::WindowType type = active->windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

void KeyCard::movedTo(QWidget* window)
{
    if (!window)
        return;
    if (m_expecting)
        stopHolding();
    m_expecting = true;
    m_before = m_editor;
    m_movedFrom = m_editor;
    m_arrived = nullptr;
    m_held.clear();
    m_expiry.start(cardWait);
    handedTo(window);
}

bool KeyCard::pageKept()
{
    QWidget* stack = m_desk.stackWindow();
    if (!m_pageCard || !m_editor || !stack || m_editor->window() != stack)
        return false;
    // The page turned to another card: the user left it (a flip), or its card went.
    if (m_desk.cardIn(stack) != m_pageCard) {
        m_pageCard.reset();
        return false;
    }
    return true;
}

void KeyCard::keepPage()
{
    QWidget* stack = m_desk.stackWindow();
    if (!pageKept() || !m_editor->isVisible() || stack->focusWidget() == m_editor)
        return;
    // An open menu or popover has the keys; the page gets them back as it closes.
    if (QApplication::activePopupWidget() || !stack->isActiveWindow())
        return;
    m_editor->setFocus(Qt::OtherFocusReason);
}

bool KeyCard::giveToStackPage()
{
    QWidget* stack = m_desk.stackWindow();
    if (!stack || window(nullptr) != stack)
        return false;
    auto* page = stack->findChild<CardTextView*>();
    if (!page || !isEditor(page))
        return false;
    // As a click into it would: the page is the key card, and its text (a card's, or the blank
    // page's, which makes a card of the first letter) takes the keys, after what it holds.
    note(page);
    page->moveCursor(QTextCursor::End);
    if (!giveBack())
        return false;
    page->setFocus(Qt::OtherFocusReason);
    return true;
}

void KeyCard::giveBackOrToStack()
{
    if (giveBack())
        return;
    if (QWidget* stack = m_desk.stackWindow(); stack && stack->isVisible())
        give(stack);
}

void KeyCard::handedTo(QWidget* window)
{
    if (!window)
        return;
    QWidget* focus = window->focusWidget();
    if (!isEditor(focus))
        focus = window->findChild<CardTextView*>();
    if (isEditor(focus))
        note(focus);
}

void KeyCard::note(QWidget* editor)
{
    m_editor = editor;
    m_caret.reset();
    m_card = m_desk.cardIn(editor->window());
    m_pageCard = editor->window() == m_desk.stackWindow() ? m_card : std::nullopt;
    if (m_expecting && editor != m_before && !m_arrived) {
        // The new card: what waited goes into it, in order, and so does whatever still reaches
        // the stack before its window has the keyboard.
        m_arrived = editor;
        for (const std::unique_ptr<QKeyEvent>& key : m_held)
            QCoreApplication::sendEvent(editor, key.get());
        m_held.clear();
        m_expiry.start(cardWait);
    }
}

void KeyCard::stopHolding()
{
    m_expecting = false;
    m_expiry.stop();
    // No card came (the press went elsewhere): the keys go where they were going before it.
    if (QWidget* to = m_arrived ? m_arrived.data() : m_before.data()) {
        for (const std::unique_ptr<QKeyEvent>& key : m_held)
            QCoreApplication::sendEvent(to, key.get());
    }
    m_held.clear();
    m_before = nullptr;
    m_arrived = nullptr;
}

bool KeyCard::holdsKey(QObject* watched, QEvent* event)
{
    if (!m_expecting || !event->spontaneous())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // The card typed in before, in a window the desk has just let go (its text moved on).
    const bool letGo = m_before && widget == m_before.data() && !m_desk.isDeskWindow(widget->window());
    if (!letGo) {
        if (!m_desk.isDeskWindow(widget->window()))
            return false;
        // A key press travels from the focus widget up to its window: take it where it starts.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow())
            return false;
    }
    // The new card's own keys, and the stack page's when it took the keyboard (the desktop is full).
    if (m_arrived && widget == m_arrived.data())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (m_arrived)
        QCoreApplication::sendEvent(m_arrived, copyOf(*key).get());
    else
        m_held.push_back(copyOf(*key));
    return true;
}

void KeyCard::windowLeft(QWidget* window)
{
    // Gone back to a window of ours that it lay over (a sheet of Manage Cards to Manage Cards, as Qt
    // does by itself), or to the key card.
    const QPointer<QWidget> left(window);
    QPointer<QWidget> over = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (over && (m_desk.isDeskWindow(over) || !over->isVisible()))
        over = nullptr;
    // Qt lets the keyboard go before it tells of the hide; a window that still shows afterwards lost
    // it to another window, which keeps it.
    QTimer::singleShot(0, this, [this, left, over] {
        if (left && left->isVisible())
            return;
        QWidget* active = QApplication::activeWindow();
        if (active && active != left && active->isVisible() && !m_desk.isDeskWindow(active))
            return;
        if (over)
            give(over);
        else if (!giveBack(true))
            giveBackOrToStack();
    });
}

bool KeyCard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Focus that comes back with a window the window manager activated says nothing of where the
        // user types; a click, Tab or the desk's own choice does.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isEditor(widget))
            note(widget);
        // The stack window takes the focus itself from a press anywhere on it outside the page's text,
        // and gets it back from a menu or popover that closes: its page keeps it while the user types
        // there. Whether the press turned the page shows once it is handled.
        if (widget && widget == m_desk.stackWindow() && m_pageCard)
            QTimer::singleShot(0, this, [this] { keepPage(); });
        break;
    }
    case QEvent::FocusOut:
        if (auto* view = qobject_cast<CardTextView*>(watched); view && view == m_editor.data())
            m_caret = std::pair(view->textCursor().anchor(), view->textCursor().position());
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (holdsKey(watched, event))
            return true;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && event->spontaneous() && m_movedFrom && widget == m_movedFrom.data() && m_editor
            && m_editor != m_movedFrom && !m_desk.isDeskWindow(widget->window())) {
            QCoreApplication::sendEvent(m_editor, copyOf(*static_cast<QKeyEvent*>(event)).get());
            return true;
        }
        if (event->type() == QEvent::KeyPress && event->spontaneous() && widget
            && widget == QApplication::focusWidget() && isEditor(widget) && widget != m_editor)
            note(widget);
        // Escape in the page leaves it for the stack's arrows.
        if (event->type() == QEvent::KeyPress && widget && widget == m_editor
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            m_pageCard.reset();
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->spontaneous() && widget)
            m_pressedIn = takesKeys(widget->window()) ? widget->window() : nullptr;
        // A click into a card's text (its viewport, below the editor).
        if (event->spontaneous() && widget && widget->parentWidget() && isEditor(widget->parentWidget()))
            note(widget->parentWidget());
        if (!m_expecting && event->spontaneous() && widget && m_desk.asksForCard(widget)) {
            m_expecting = true;
            m_before = m_editor;
            m_arrived = nullptr;
            m_held.clear();
            m_expiry.start(cardWait);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // The button acts on the release; when it made no card (the pointer left it), the keys go on.
        if (m_expecting && !m_arrived && event->spontaneous())
            QTimer::singleShot(0, this, [this] {
                if (m_expecting && !m_arrived)
                    stopHolding();
            });
        break;
    case QEvent::WindowActivate:
        // The new card's window has the keyboard: its keys reach it directly from now on.
        if (m_arrived && watched == m_arrived->window())
            stopHolding();
        break;
    case QEvent::Hide:
        // Pressed and gone before the window manager gave it the keyboard, if it ever does.
        if (m_pressedIn && watched == m_pressedIn.data() && !event->spontaneous()) {
            m_pressedIn = nullptr;
            windowLeft(static_cast<QWidget*>(watched));
        }
        break;
    case QEvent::WindowDeactivate: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget == m_pressedIn.data())
            m_pressedIn = nullptr;
        if (widget && widget->isWindow() && !m_desk.isDeskWindow(widget)) {
            const Qt::WindowType type = widget->windowType();
            if (type != Qt::Popup && type != Qt::ToolTip)
                windowLeft(widget);
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pinwick
