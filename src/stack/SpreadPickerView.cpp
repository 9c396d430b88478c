/*
 * Draws the slot grid and its footer and feeds mouse, keyboard and accessibility input to the
 * picker model. Input on the grid becomes a picker call whose Effect goes to apply(), which
 * refreshes, announces, beeps or calls the owner's callbacks. One child button per slot carries
 * that slot's name and state, but lets mouse events through to the view, so a drag can cross
 * cells. The footer buttons bypass apply() and report through onAction directly. After the picker
 * is changed from outside, refresh() must run to bring the children, the footer and the painting
 * in line with it.
 */
#include "stack/SpreadPickerView.h"

#include "ink/Palette.h"
#include "platform/Symbols.h"
#include "stack/SpreadFooterButton.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace SpreadPickerLayout {

QRectF cellRect(Slot slot)
{
    return QRectF(slot.column() * pitchX + margin, slot.row() * pitchY + margin, cellWidth, cellHeight);
}

// The last column has no gap after it, so one gap is taken off.
double gridWidth(GridShape shape)
{
    return shape.columns() * pitchX - (pitchX - cellWidth);
}

std::optional<Slot> cellAt(QPointF p, GridShape shape)
{
    // floor() and not a plain cast: just left of the grid, -0.4 must become column -1 and be
    // rejected, where a cast would give 0. The gap after a cell counts as part of that cell.
    const int column = int(std::floor((p.x() - margin) / pitchX));
    const int row = int(std::floor((p.y() - margin) / pitchY));
    if (column < 0 || column >= shape.columns() || row < 0 || row > 3)
        return std::nullopt;
    return Slot {row * 5 + column};
}

// Serves drags that leave the grid: they go on with the nearest edge cell, so the range keeps
// following the pointer.
Slot clamped(QPointF p, GridShape shape)
{
    const int column = std::clamp(int(std::floor((p.x() - margin) / pitchX)), 0, shape.columns() - 1);
    const int row = std::clamp(int(std::floor((p.y() - margin) / pitchY)), 0, 3);
    return Slot {row * 5 + column};
}

QSizeF contentSize(GridShape shape)
{
    // Four columns give a width of 15 + 176 + 24 = 215 points, any other count 20 + 220 + 24 =
    // 264. The height is the footer's plus 175.
    const bool bigger = shape.columns() == 4;
    return QSizeF(
        (bigger ? 15 : 20) + (bigger ? 176 : 220) + 24, SpreadPickerView::footerHeight() + 151 + 24);
}

} // namespace SpreadPickerLayout

namespace {

// At a ratio of 2, 10.3 becomes 10.5, because 20.6 device pixels round to 21.
double onPixel(double v, double ratio)
{
    return std::round(v * ratio) / ratio;
}

QFont badgeFont()
{
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    return f;
}

// The count's capsule over the stack cell's top right corner.
QRectF badgeFrame(const QString& text, const QRectF& cell)
{
    // At least as wide as it is high, so a text up to 7 points wide gets a circle; one of 13
    // points gives a width of 21. The right edge stays 6 points outside the cell, and extra width
    // grows to the left.
    const double width = std::max(std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(text)) + 8, 15.0);
    return QRectF(cell.right() + 6 - width, cell.top() - 6, width, 15);
}

} // namespace

// The cells.

SpreadPickerCell::SpreadPickerCell(Slot cell, SpreadPickerView* owner)
    : QAbstractButton(owner)
    , m_cell(cell)
    , m_owner(owner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(SpreadPickerLayout::cellRect(cell).toRect());
    // With mouse and focus turned off above, this comes from a programmatic click, such as an
    // accessibility press.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_owner)
            m_owner->apply(m_owner->picker.click(m_cell));
    });
}

void SpreadPickerCell::refresh()
{
    if (!m_owner) {
        setEnabled(false);
        return;
    }
    const SpreadPicker& p = m_owner->picker;
    const bool isStack = m_cell == p.stackCell;
    // This must come before setChecked(), which has no effect on a button that isn't checkable.
    // setChecked() doesn't emit clicked(), so a refresh can't start another pick.
    setCheckable(!isStack);
    if (isStack) {
        setAccessibleName(p.launchLabel());
        setAccessibleDescription(p.launchHelp().value_or(QString()));
        setEnabled(p.isReady());
    } else {
        setChecked(p.preview().contains(m_cell));
        setAccessibleName(SpreadPicker::cellLabel(m_cell));
        setAccessibleDescription(p.cellHelp(m_cell));
        setEnabled(p.mode.isPick());
    }
}

// The view.

SpreadPickerView::SpreadPickerView(const SpreadPicker& initial, QWidget* parent)
    : QWidget(parent)
    , picker(initial)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(SpreadPickerLayout::contentSize(picker.room.shape).toSize());
    for (Slot s : picker.room.shape.slots()) {
        auto* cell = new SpreadPickerCell(s, this);
        m_cells.append(cell);
    }
    m_clear = new SpreadFooterButton(SpreadFooterButton::Kind::clear, this);
    m_clear->setText(u"Clear"_s);
    m_clear->setAccessibleName(u"Clear set"_s);
    m_clear->setAccessibleDescription(u"The cards stay in the stack"_s);
    connect(m_clear, &QAbstractButton::clicked, this, &SpreadPickerView::clearPressed);
    m_launch = new SpreadFooterButton(SpreadFooterButton::Kind::launch, this);
    connect(m_launch, &QAbstractButton::clicked, this, &SpreadPickerView::launchPressed);
    setTabOrder(this, m_clear);
    setTabOrder(m_clear, m_launch);
    setAccessibleName(u"Spread area"_s);
    // Comes last because it uses the cells and both footer buttons.
    refresh();
}

double SpreadPickerView::footerHeight()
{
    return SpreadFooterButton::height();
}

QSize SpreadPickerView::sizeHint() const
{
    return SpreadPickerLayout::contentSize(picker.room.shape).toSize();
}

void SpreadPickerView::refresh()
{
    m_launch->setText(picker.buttonTitle());
    m_launch->setReady(picker.isReady());
    m_launch->setAccessibleName(picker.launchLabel());
    const auto help = picker.launchHelp();
    m_launch->setAccessibleDescription(help.value_or(QString()));
    m_launch->setToolTip(help.value_or(QString()));
    for (SpreadPickerCell* cell : m_cells)
        cell->refresh();

    const bool clearShown = !picker.mode.isPick();
    // Read before hiding, since a hidden widget loses the focus and Qt may hand it to another one.
    // The view then takes it, so the arrow keys go on working on the grid.
    const bool hadFocus = m_clear->hasFocus();
    m_clear->setVisible(clearShown);
    if (hadFocus && !clearShown)
        setFocus(Qt::OtherFocusReason);
    layOutFooter();
    QWidget::update();
}

void SpreadPickerView::layOutFooter()
{
    using namespace SpreadPickerLayout;
    // The faces start 8 points below the grid; each frame is its face grown by 3.
    const QSizeF launch = m_launch->faceSize();
    // The faces measure their titles, so refresh() sets the texts before calling this. Launch is
    // aligned to the grid's right edge and Clear to its left.
    const double right = gridWidth(picker.room.shape) + margin;
    m_launch->setGeometry(QRectF(right - launch.width(), footerTop, launch.width(), launch.height())
                              .adjusted(-3, -3, 3, 3)
                              .toRect());
    const QSizeF clear = m_clear->faceSize();
    m_clear->setGeometry(
        QRectF(margin, footerTop, clear.width(), clear.height()).adjusted(-3, -3, 3, 3).toRect());
}

void SpreadPickerView::apply(const SpreadPicker::Effect& effect)
{
    using Case = SpreadPicker::Effect::Case;
    switch (effect.which) {
    case Case::nothing:
        break;
    case Case::redraw:
        refresh();
        break;
    case Case::selectionChanged:
        refresh();
        announce(picker.launchLabel());
        break;
    case Case::beep:
        beep();
        break;
    case Case::close:
        onClose();
        break;
    case Case::act:
        if (effect.action)
            onAction(*effect.action);
        break;
    }
}

void SpreadPickerView::beep()
{
    if (onBeep)
        onBeep();
    else
        QApplication::beep();
}

// The launch button isn't disabled when nothing is picked, so such a click does arrive and is
// answered with a beep.
void SpreadPickerView::launchPressed()
{
    if (picker.selection.isEmpty()) {
        beep();
        return;
    }
    if (picker.mode.isPick())
        onAction(SpreadPickerAction::spread(picker.selection));
    else
        onAction(SpreadPickerAction::putBack());
}

// Only asks the owner. The picker itself goes on showing the waiting set until a fresh one is
// merged in.
void SpreadPickerView::clearPressed()
{
    onAction(SpreadPickerAction::clear());
}

void SpreadPickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto cell = SpreadPickerLayout::cellAt(event->position(), picker.room.shape);
    if (!cell)
        return;
    // Set only when the press began on a cell; without it, moves and releases are ignored, so a
    // drag can't start from the margin.
    m_pressed = true;
    setFocus(Qt::MouseFocusReason);
    apply(picker.press(*cell));
}

void SpreadPickerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF p = event->position();
    const GridShape shape = picker.room.shape;
    apply(
        picker.drag(SpreadPickerLayout::clamped(p, shape), SpreadPickerLayout::cellAt(p, shape).has_value()));
}

void SpreadPickerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before apply(), which can call out to the owner when the release launches.
    m_pressed = false;
    apply(picker.release());
}

void SpreadPickerView::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so that the keypad's Enter and arrows count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto key = SpreadPickerKey::from(event->key(), mods & Qt::ShiftModifier);
    QWidget* focus = QApplication::focusWidget();
    const bool onFooter = focus && (focus == m_clear || focus == m_launch);
    // Footer buttons ignore the keys they don't use, and those arrive here. Only closing is acted
    // on then: an arrow must not move the grid's focus while a button has the keyboard.
    if (key && (!onFooter || key->which() == SpreadPickerKey::Case::close)) {
        event->accept();
        apply(picker.key(*key));
        return;
    }
    QWidget::keyPressEvent(event);
}

// No redraw is needed, because preview() returns the selection both while extending and when idle.
void SpreadPickerView::keyReleaseEvent(QKeyEvent* event)
{
    // Releasing Shift ends a Shift-arrow extension.
    if (event->key() == Qt::Key_Shift && picker.gesture.which == SpreadPicker::Gesture::Case::extending)
        picker.gesture = SpreadPicker::Gesture::idle();
    QWidget::keyReleaseEvent(event);
}

void SpreadPickerView::focusInEvent(QFocusEvent* event)
{
    QWidget::update();
    QWidget::focusInEvent(event);
}

void SpreadPickerView::focusOutEvent(QFocusEvent* event)
{
    QWidget::update();
    QWidget::focusOutEvent(event);
}

bool SpreadPickerView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto cell = SpreadPickerLayout::cellAt(help->pos(), picker.room.shape);
        const auto text = picker.launchHelp();
        // cellAt() also accepts the gaps between cells, so the cell's own rectangle is checked as
        // well.
        if (cell && *cell == picker.stackCell && text
            && SpreadPickerLayout::cellRect(*cell).contains(help->pos()))
            QToolTip::showText(help->globalPos(), *text, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SpreadPickerView::paintEvent(QPaintEvent*)
{
    using Case = SpreadPicker::Look::Case;
    namespace S = Palette::Settings;
    QPainter painter(this);
    const double ratio = devicePixelRatioF();

    // Kept until the loop is done: the badge sticks out 6 points past the cell's corner, where a
    // cell painted later could cover it.
    std::optional<QRectF> badge;
    QString badgeText;
    for (Slot s : picker.room.shape.slots()) {
        const QRectF r = SpreadPickerLayout::cellRect(s);
        const SpreadPicker::Look look = picker.look(s);
        switch (look.which) {
        case Case::free:
            painter.fillRect(r, S::canvas());
            painter.setPen(QPen(QColor(127, 138, 133), 1));
            painter.setBrush(Qt::NoBrush);
            // Moved in by half a point, the 1-point pen covers just the outermost point of the
            // cell.
            painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case Case::chosen:
            painter.fillRect(r, S::accent());
            break;
        case Case::adding:
            // The tint is translucent, so the canvas has to be laid under it first.
            painter.fillRect(r, S::canvas());
            painter.fillRect(r, withAlpha(S::accent(), 0.45));
            painter.setPen(QPen(S::accent(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case Case::dropping:
            painter.fillRect(r, S::canvas());
            painter.fillRect(r, withAlpha(S::accent(), 0.45));
            break;
        case Case::noRoom:
        case Case::taken:
        case Case::outside:
            painter.fillRect(r, S::wash());
            break;
        case Case::stack: {
            painter.fillRect(r, look.count ? S::inverse() : S::wash());
            const QSizeF size = Symbols::size(u"rectangle.stack", 11);
            const QRectF box(onPixel(r.center().x() - size.width() / 2, ratio),
                onPixel(r.center().y() - size.height() / 2, ratio), size.width(), size.height());
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            Symbols::draw(painter, u"rectangle.stack", box, look.count ? S::inkInverse() : S::inkDisabled(),
                Symbols::Weight::semibold);
            painter.restore();
            if (look.count) {
                badgeText = QString::number(*look.count);
                badge = badgeFrame(badgeText, r);
            }
            break;
        }
        }
    }

    painter.setRenderHint(QPainter::Antialiasing);
    if (picker.focus && hasFocus()) {
        painter.save();
        // The odd-even rule turns the capsule into a hole in the widget's rectangle, so the ring
        // stops 2 points short of the badge.
        if (badge) {
            QPainterPath clip;
            clip.setFillRule(Qt::OddEvenFill);
            clip.addRect(QRectF(rect()));
            const QRectF cut = badge->adjusted(-2, -2, 2, 2);
            clip.addRoundedRect(cut, cut.height() / 2, cut.height() / 2);
            painter.setClipPath(clip);
        }
        // After the inset below, the pen's centre line runs 2 points outside the cell. The ring
        // thus covers 1 to 3 points outside it and leaves a 1-point gap.
        const QRectF ring = SpreadPickerLayout::cellRect(*picker.focus).adjusted(-3, -3, 3, 3);
        painter.setPen(QPen(S::ink(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(ring.adjusted(1, 1, -1, -1));
        painter.restore();
    }

    if (badge) {
        QPainterPath capsule;
        capsule.addRoundedRect(*badge, badge->height() / 2, badge->height() / 2);
        painter.fillPath(capsule, S::accent());
        painter.setFont(badgeFont());
        const QFontMetricsF m(badgeFont());
        const double x = onPixel(badge->center().x() - m.horizontalAdvance(badgeText) / 2, ratio);
        // Half of ascent minus descent below the centre puts the middle of the text line on the
        // capsule's centre.
        const double baseline = onPixel(badge->center().y() + (m.ascent() - m.descent()) / 2, ratio);
        painter.setPen(S::inkInverse());
        painter.drawText(QPointF(x, baseline), badgeText);
    }
}

} // namespace pinwick
