#include "platform/AlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

QMessageBox::Icon icon(AlertSpec::Style style)
{
    switch (style) {
    case AlertSpec::Style::warning:
        return QMessageBox::Warning;
    case AlertSpec::Style::informational:
        return QMessageBox::Information;
    case AlertSpec::Style::critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The button that destroys something says so in red.
void markDestructive(QAbstractButton* button)
{
    QPalette palette = button->palette();
    const QColor red(185, 28, 28);
    palette.setColor(QPalette::ButtonText, red);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(185, 28, 28, 110));
    button->setPalette(palette);
}

// Qt sizes a box by its message, and a short message leaves the informative text a column of single
// words: that text gets room for its longest line, up to a usual alert's width.
void widenForInformativeText(QMessageBox* box, const QString& informative)
{
    auto* label = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
    if (!label || informative.isEmpty())
        return;
    const QFontMetrics metrics(label->font());
    int longest = 0;
    for (const QString& line : informative.split(u'\n'))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    constexpr int widest = 380;
    label->setMinimumWidth(std::min(longest + 2, widest));
}

// Builds the box with its buttons; `buttons` receives them in the order the alert lists them.
QMessageBox* build(QWidget* parent, const AlertSpec& spec, QList<QAbstractButton*>& buttons)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(icon(spec.style));
    box->setText(spec.message);
    box->setInformativeText(spec.informative);
    if (spec.buttons.isEmpty()) {
        buttons.append(box->addButton(QMessageBox::Ok));
    } else {
        for (int i = 0; i < spec.buttons.size(); ++i) {
            const bool isCancel = spec.cancel ? *spec.cancel == i : false;
            const QMessageBox::ButtonRole role = isCancel ? QMessageBox::RejectRole
                : spec.destructive == i                   ? QMessageBox::DestructiveRole
                : i == 0                                  ? QMessageBox::AcceptRole
                                                          : QMessageBox::ActionRole;
            buttons.append(box->addButton(spec.buttons[i], role));
            if (spec.destructive == i)
                markDestructive(buttons.last());
        }
    }
    widenForInformativeText(box, spec.informative);
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    const int cancel = spec.cancel.value_or(int(buttons.size()) - 1);
    if (cancel >= 0 && cancel < buttons.size())
        box->setEscapeButton(buttons[cancel]);
    return box;
}

// A question on a window answers Return (its default button) and Escape (its cancel button) only:
// Space, typed on without a look at the question, must not press the button that has the focus.
class SpaceAnswersNothing final : public QObject {
public:
    using QObject::QObject;

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    }
};

AlertResponse answer(const QMessageBox* box, const QList<QAbstractButton*>& buttons, const AlertSpec& spec)
{
    const int index = int(buttons.indexOf(box->clickedButton()));
    if (index >= 0)
        return index;
    return spec.cancel.value_or(int(buttons.size()) - 1);
}

} // namespace

AlertResponse AlertPresenter::present(const AlertSpec& spec)
{
    // Where the keyboard was: it goes back there when the alert closes, so
    // that the next keys are not lost.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<QWidget> window = focus ? focus->window() : QApplication::activeWindow();
    QList<QAbstractButton*> buttons;
    std::unique_ptr<QMessageBox> box(build(nullptr, spec, buttons));
    // Above the desk's windows, which are ordinary ones, whatever raises them.
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    // Transient for that window, the window manager keeps the alert above it.
    box->winId();
    if (window && window->windowHandle() && box->windowHandle())
        box->windowHandle()->setTransientParent(window->windowHandle());
    box->exec();
    const AlertResponse response = answer(box.get(), buttons, spec);
    box.reset();
    if (window && window->isVisible()) {
        window->activateWindow();
        if (focus && focus->isVisible())
            focus->setFocus(Qt::OtherFocusReason);
    }
    return response;
}

void AlertPresenter::presentOn(
    QWidget* window, const AlertSpec& spec, std::function<void(AlertResponse)> done)
{
    QList<QAbstractButton*> buttons;
    QMessageBox* box = build(window, spec, buttons);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* space = new SpaceAnswersNothing(box);
    for (QAbstractButton* button : std::as_const(buttons))
        button->installEventFilter(space);
    QPointer<QWidget> owner(window);
    const bool hadOwner = window != nullptr;
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, spec, done, owner, hadOwner](int) {
        if (hadOwner && !owner)
            return;
        if (done)
            done(answer(box, buttons, spec));
    });
    box->open();
}

QMessageBox* AlertPresenter::makeBox(QWidget* parent, const AlertSpec& spec, QList<QAbstractButton*>& buttons)
{
    return build(parent, spec, buttons);
}

PresentAlert AlertPresenter::standard()
{
    return [](const AlertSpec& spec) { return present(spec); };
}

PresentWindowAlert AlertPresenter::standardOnWindow()
{
    return [](QWidget* window, const AlertSpec& spec, std::function<void(AlertResponse)> done) {
        presentOn(window, spec, std::move(done));
    };
}

} // namespace pinwick
