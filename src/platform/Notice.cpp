#include "platform/Notice.h"

#include "platform/AlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace pinwick {

namespace {

// How far below the one before a notice opens while that one still shows.
constexpr int cascade = 36;

QList<QPointer<QMessageBox>>& openBoxes()
{
    static QList<QPointer<QMessageBox>> boxes;
    boxes.removeIf([](const QPointer<QMessageBox>& box) { return !box || !box->isVisible(); });
    return boxes;
}

// Keeps a notice's box off the keyboard until it is clicked.
class NoticeGuard final : public QObject {
public:
    explicit NoticeGuard(QMessageBox* box)
        : QObject(box)
        , m_box(box)
    {
        // The X input hint says "no keyboard" (the window manager never gives it one), and no user
        // time goes with the map, so that nothing activates it; above the desk's windows, which are
        // ordinary ones, whatever raises them.
        box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        // Any press in it, on a button or on its text (which may take the press itself).
        qApp->installEventFilter(this);
    }

    void show()
    {
        m_box->adjustSize();
        place();
        m_box->show();
        m_box->raise();
        openBoxes().append(m_box);
    }

private:
    // In the middle of the screen, below the notices that show already.
    void place()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QRect frame(QPoint(0, 0), m_box->size());
        frame.moveCenter(screen->availableGeometry().center());
        frame.moveTop(frame.top() - screen->availableGeometry().height() / 6);
        for (const QPointer<QMessageBox>& other : openBoxes()) {
            if (other != m_box)
                frame.moveTop(std::max(frame.top(), other->frameGeometry().bottom() + cascade));
        }
        m_box->move(frame.topLeft());
    }

    // Clicked: the user is looking at it, and it may take the keyboard.
    void takeKeyboard()
    {
        if (m_clicked)
            return;
        m_clicked = true;
        // Without setWindowFlags, which would hide the window: the X input hint follows at once.
        m_box->overrideWindowFlags(m_box->windowFlags() & ~Qt::WindowDoesNotAcceptFocus);
        if (QWindow* handle = m_box->windowHandle())
            handle->setFlags(m_box->windowFlags());
        m_box->activateWindow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && !m_clicked && m_box) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == m_box)
                takeKeyboard();
        }
        return false;
    }

    QPointer<QMessageBox> m_box;
    bool m_clicked = false;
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

std::unique_ptr<Notice> AlertPresenter::notify(const AlertSpec& spec)
{
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(nullptr, spec, buttons);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* guard = new NoticeGuard(box);
    guard->show();
    return std::make_unique<QtNotice>(box);
}

ShowNotice AlertPresenter::standardNotice()
{
    return [](const AlertSpec& spec) { return notify(spec); };
}

} // namespace pinwick
