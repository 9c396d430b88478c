#include "platform/Notice.h"

#include "platform/AlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace pinwick {

namespace {

// When a key was last pressed in any of the application's windows.
class TypingWatch final : public QObject {
public:
    static TypingWatch* instance()
    {
        static QPointer<TypingWatch> watch;
        if (!watch && qApp) {
            watch = new TypingWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return watch;
    }

    std::optional<std::chrono::milliseconds> sinceLastKey() const
    {
        if (!m_last.isValid())
            return std::nullopt;
        return std::chrono::milliseconds(m_last.elapsed());
    }

private:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && event->spontaneous())
            m_last.start();
        return false;
    }

    QElapsedTimer m_last;
};

// Keys that go into a card as text, and that an alert takes for an answer.
bool typesText(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const QString text = key.text();
    return !text.isEmpty() && (text.front().isPrint() || text.front() == u'\n' || text.front() == u'\r');
}

// Keys that move between an alert's buttons: only someone looking at it presses them.
bool movesInAlert(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Something else holds the pointer or the keyboard for now: a menu, a modal dialog, a drag.
bool busy()
{
    return QApplication::activePopupWidget() || QApplication::activeModalWidget()
        || QApplication::mouseButtons() != Qt::NoButton;
}

// Keeps the keys of a notice's box: where they went before it, whether the user has seen it.
class NoticeGuard final : public QObject {
public:
    NoticeGuard(QMessageBox* box, std::chrono::milliseconds pause)
        : QObject(box)
        , m_box(box)
        , m_pause(pause)
    {
        m_timer.setInterval(std::min(pause / 4, std::chrono::milliseconds(250)));
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        connect(box, &QDialog::finished, this, [this] { closed(); });
        qApp->installEventFilter(this);
    }

    void show()
    {
        const std::optional<std::chrono::milliseconds> since = TypingWatch::instance()->sinceLastKey();
        const bool typing = since && *since < m_pause;
        const bool inFront = QGuiApplication::applicationState() == Qt::ApplicationActive;
        m_from = keysGoTo();
        // Transient for the window the keys go to, the window manager keeps the box above it.
        m_box->winId();
        QWidget* over = m_from ? m_from->window() : QApplication::activeWindow();
        if (over && over->windowHandle() && m_box->windowHandle())
            m_box->windowHandle()->setTransientParent(over->windowHandle());
        if (typing || !inFront || busy()) {
            m_box->setAttribute(Qt::WA_ShowWithoutActivating);
            m_box->show();
            m_box->raise();
            m_timer.start();
            return;
        }
        m_box->show();
        m_box->raise();
        m_box->activateWindow();
    }

private:
    QWidget* keysGoTo() const
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() != m_box)
            return focus;
        QWidget* active = QApplication::activeWindow();
        return active != m_box ? active : nullptr;
    }

    bool inBox(QObject* object) const
    {
        if (object == m_box->windowHandle())
            return true;
        auto* widget = qobject_cast<QWidget*>(object);
        return widget && widget->window() == m_box;
    }

    void tick()
    {
        if (m_waitsForClick || !m_box->isVisible() || m_box->isActiveWindow()) {
            m_timer.stop();
            return;
        }
        const std::optional<std::chrono::milliseconds> since = TypingWatch::instance()->sinceLastKey();
        if ((since && *since < m_pause) || QGuiApplication::applicationState() != Qt::ApplicationActive
            || busy())
            return;
        // The keys paused with the application in front: the user can read it now.
        m_timer.stop();
        if (QWidget* to = keysGoTo())
            m_from = to;
        m_box->raise();
        m_box->activateWindow();
    }

    // A key typed as text reached the box before the user saw it: the keyboard goes back to where
    // the typing went, and the box waits for a click.
    void giveBack()
    {
        m_waitsForClick = true;
        m_timer.stop();
        if (!m_from || !m_from->isVisible())
            return;
        m_from->window()->activateWindow();
        m_from->setFocus(Qt::OtherFocusReason);
    }

    void closed()
    {
        m_timer.stop();
        // Where the keyboard was: it goes back there, so that the next keys are not lost.
        if (m_held && m_from && m_from->isVisible()) {
            m_from->window()->activateWindow();
            m_from->setFocus(Qt::OtherFocusReason);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (watched == m_box)
                m_held = true;
            return false;
        case QEvent::WindowDeactivate:
            // Hiding the box gives up the keyboard before it tells it closed.
            if (watched == m_box && !m_box->isHidden())
                m_held = false;
            return false;
        case QEvent::MouseButtonPress:
            if (inBox(watched)) {
                m_seen = true;
                m_waitsForClick = false;
            }
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return false;
        }
        if (m_seen || !inBox(watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!typesText(*key)) {
            if (event->type() == QEvent::KeyPress && movesInAlert(key->key()))
                m_seen = true;
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            giveBack();
        if (QWidget* to = m_from; to && to->isVisible()) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                quint16(key->count()));
            QCoreApplication::sendEvent(to, &copy);
        }
        return true;
    }

    QMessageBox* m_box;
    std::chrono::milliseconds m_pause;
    QPointer<QWidget> m_from;
    QTimer m_timer;
    bool m_seen = false;
    bool m_waitsForClick = false;
    bool m_held = false;
};

class QtNotice final : public Notice {
public:
    explicit QtNotice(QMessageBox* box)
        : m_box(box)
    { }
    ~QtNotice() override { close(); }

    bool isOpen() const override { return m_box && m_box->isVisible(); }
    void close() override
    {
        if (m_box && m_box->isVisible())
            m_box->done(QDialog::Rejected);
    }

private:
    QPointer<QMessageBox> m_box;
};

} // namespace

void AlertPresenter::watchTyping()
{
    TypingWatch::instance();
}

std::unique_ptr<Notice> AlertPresenter::notify(const AlertSpec& spec, std::chrono::milliseconds pause)
{
    watchTyping();
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(nullptr, spec, buttons);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* guard = new NoticeGuard(box, pause);
    guard->show();
    return std::make_unique<QtNotice>(box);
}

ShowNotice AlertPresenter::standardNotice()
{
    // Started now, it knows of the keys pressed before the first notice.
    watchTyping();
    return [](const AlertSpec& spec) { return notify(spec); };
}

} // namespace pinwick
