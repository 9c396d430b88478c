#include "manage/DeleteQuestion.h"

#include "ink/Palette.h"
#include "look/SettingsButton.h"
#include "look/SettingsText.h"
#include "manage/ManageCopy.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

using SettingsStyle::TextRole;
using SettingsStyle::Tone;

// The box: canvas-filled, framed left, right and below; open at the top, so it
// hangs from the overlay's edge.
class QuestionBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, Palette::Settings::canvas());
        const QColor ink = Palette::Settings::ink();
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), ink);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), ink);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ink);
    }
};

} // namespace

DeleteQuestion::DeleteQuestion(QWidget* parent)
    : QWidget(parent)
    , m_box(new QuestionBox(this))
    , m_title(new SettingsText(TextRole::term, Tone::ink, 280, QString()))
    , m_body(new SettingsText(TextRole::caption, Tone::muted, 280, QString()))
    , m_cancel(new SettingsButton(SettingsButton::Look::button, u"Cancel"_s))
    , m_delete(new SettingsButton(SettingsButton::Look::primary, u"Delete"_s))
{
    m_box->setAccessibleDescription(u"sheet"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { onAnswer(false); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { onAnswer(true); });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);

    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(20, 24, 20, 16);
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_body);
    column->addSpacing(8);
    column->addLayout(buttons);
    m_box->setFixedWidth(320);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_box, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch(1);
    // The question itself holds the keyboard: Return deletes and Escape cancels,
    // and no button takes the focus or draws a ring that would invite Return or
    // Space to answer otherwise. A click on the overlay keeps the keyboard here.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_delete->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::ClickFocus);
}

void DeleteQuestion::ask(qsizetype count)
{
    const ManageCopy::Question question = ManageCopy::deleteQuestion(count);
    m_title->setText(question.title);
    m_body->setText(question.body);
    m_box->setAccessibleName(question.title);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void DeleteQuestion::paintEvent(QPaintEvent*)
{
    QColor dim = Palette::Settings::ink();
    dim.setAlphaF(0.14f);
    QPainter(this).fillRect(rect(), dim);
}

// Nothing under the overlay may be clicked.
void DeleteQuestion::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void DeleteQuestion::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void DeleteQuestion::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void DeleteQuestion::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void DeleteQuestion::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            onAnswer(true);
            return;
        case Qt::Key_Escape:
            onAnswer(false);
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

bool DeleteQuestion::focusNextPrevChild(bool next)
{
    // The keyboard never leaves the question for the list it dims.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    return true;
}

} // namespace pinwick
