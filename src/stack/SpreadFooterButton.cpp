/*
 * Draws and operates two kinds of text button that share one font and height: launch has a rounded
 * fill whose colours follow its ready and pressed states, clear has only its title. The face is
 * the visible part, and the widget is 3 points larger on each side to leave room for the focus
 * ring. Set the text before sizing the button, since faceSize() and sizeHint() measure the current
 * title.
 */
#include "stack/SpreadFooterButton.h"

#include "ink/Palette.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pinwick {

SpreadFooterButton::SpreadFooterButton(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setFont(font());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
}

// Readiness changes only the painting. The button stays enabled, so a press still emits clicked()
// and the receiver decides what to do.
void SpreadFooterButton::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    update();
}

QFont SpreadFooterButton::font()
{
    QFont f;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

double SpreadFooterButton::height()
{
    const QFontMetricsF m(font());
    return std::ceil(m.ascent() + m.descent() + m.leading()) + 6;
}

QSizeF SpreadFooterButton::faceSize() const
{
    const double title = std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
    return QSizeF(title + (m_kind == Kind::launch ? 24 : 0), height());
}

QSize SpreadFooterButton::sizeHint() const
{
    const QSizeF face = faceSize();
    return QSize(int(std::ceil(face.width())) + 6, int(std::ceil(face.height())) + 6);
}

void SpreadFooterButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keypad's Enter carries KeypadModifier, so that one is let through; with any other
        // modifier the key is passed on.
        if (!(event->modifiers() & ~Qt::KeypadModifier)) {
            event->accept();
            click();
            return;
        }
        break;
    default:
        break;
    }
    // Everything else (Escape among it) goes to the picker.
    event->ignore();
}

void SpreadFooterButton::focusInEvent(QFocusEvent* event)
{
    update();
    QAbstractButton::focusInEvent(event);
}

void SpreadFooterButton::focusOutEvent(QFocusEvent* event)
{
    update();
    QAbstractButton::focusOutEvent(event);
}

void SpreadFooterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QRectF face = QRectF(rect()).adjusted(3, 3, -3, -3);
    QColor ink = Palette::Settings::ink();
    if (m_kind == Kind::launch) {
        QColor fill;
        if (m_ready) {
            fill = isDown() ? Palette::Settings::inverseRaised() : Palette::Settings::inverse();
            ink = Palette::Settings::inkInverse();
        } else {
            fill = Palette::Settings::wash();
            ink = Palette::Settings::inkDisabled();
        }
        QPainterPath path;
        path.addRoundedRect(face, 6, 6);
        painter.fillPath(path, fill);
    }
    // The title centred on whole pixels.
    const QFontMetricsF m(font());
    const double ratio = devicePixelRatioF();
    const double x = std::round((face.center().x() - m.horizontalAdvance(text()) / 2) * ratio) / ratio;
    // With an ascent of 12, a descent of 4 and the centre at 10, the baseline is 14: the line then
    // spans 2 to 18, evenly around the centre.
    const double baseline = std::round((face.center().y() + (m.ascent() - m.descent()) / 2) * ratio) / ratio;
    painter.setPen(ink);
    painter.drawText(QPointF(x, baseline), text());
    if (hasFocus()) {
        painter.setPen(QPen(Palette::Settings::ink(), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-point pen runs 2 points outside the face, so it covers 1 to 3 points and just
        // reaches the widget's edge.
        painter.drawRoundedRect(face.adjusted(-2, -2, 2, 2), 8, 8);
    }
}

} // namespace pinwick
