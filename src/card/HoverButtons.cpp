/*
 * Fades a row of buttons in and out and keeps the area that takes presses in step with what shows.
 * A change of the shown flag or the resting button starts a fade, which animates the buttons not
 * yet at their target alpha. The hit area is rebuilt when a fade starts and ends, and whenever a
 * button or the row changes geometry.
 */
#include "card/HoverButtons.h"

#include "card/ActionButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace pinwick {

HoverButtons::HoverButtons(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(spacing);
    row->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

HoverButtons::~HoverButtons()
{
    if (m_fade)
        m_fade->stop();
}

void HoverButtons::addButton(ActionButton* button)
{
    m_buttons.append(button);
    button->setParent(this);
    // A new button takes its alpha at once, without a fade.
    button->setAlpha(visible(button) ? 1 : 0);
    button->installEventFilter(this);
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    updateHitArea(false);
}

void HoverButtons::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    fade();
}

void HoverButtons::setResting(ActionButton* button)
{
    if (m_resting == button)
        return;
    m_resting = button;
    fade();
}

bool HoverButtons::visible(const ActionButton* button) const
{
    // The first test of m_resting keeps a null button from matching when no button rests.
    return m_shown || (m_resting && button == m_resting);
}

bool HoverButtons::isFading() const
{
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

void HoverButtons::fade()
{
    // A stopped fade deletes itself.
    if (m_fade)
        m_fade->stop();
    // Stopping a fade midway does not emit finished, so the old group cannot cut the hit area
    // while the new one runs.
    auto* group = new QParallelAnimationGroup(this);
    for (ActionButton* button : std::as_const(m_buttons)) {
        const qreal target = visible(button) ? 1 : 0;
        if (button->alpha() == target)
            continue;
        auto* step = new QPropertyAnimation(button, "alpha", group);
        step->setDuration(fadeMilliseconds);
        // Starting from the current alpha avoids a jump when a fade turns round: a button caught
        // at 0.4 goes on from 0.4.
        step->setStartValue(button->alpha());
        step->setEndValue(target);
        group->addAnimation(step);
    }
    // Buttons fading out keep their clicks until they are gone.
    updateHitArea(true);
    // With every button at its target there is nothing to run, and finished would not come from a
    // group never started, so the final hit area is set here.
    if (group->animationCount() == 0) {
        delete group;
        updateHitArea(false);
        return;
    }
    m_fade = group;
    connect(group, &QAbstractAnimation::finished, this, [this] { updateHitArea(false); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// The row takes presses only on the buttons that show; everywhere else it is
// transparent, so the text below gets them.
void HoverButtons::updateHitArea(bool withFading)
{
    QRegion area;
    for (ActionButton* button : std::as_const(m_buttons)) {
        if (button->isHidden())
            continue;
        // The mask set below also clips painting, so a button fading out must stay in it until its
        // alpha reaches 0 or it would vanish at once.
        const bool live = visible(button) || (withFading && button->alpha() > 0);
        button->setAttribute(Qt::WA_TransparentForMouseEvents, !live);
        if (live)
            area += button->geometry();
    }
    // With no live button the row itself lets presses through, and the mask is cleared instead of
    // being set to an empty region.
    setAttribute(Qt::WA_TransparentForMouseEvents, area.isEmpty());
    if (area.isEmpty())
        clearMask();
    else
        setMask(area);
}

QWidget* HoverButtons::hitTest(QPoint point) const
{
    if (isHidden() || testAttribute(Qt::WA_TransparentForMouseEvents))
        return nullptr;
    const QPoint local = point - pos();
    // Points in the gaps between buttons fall outside the mask and reach nothing.
    if (!mask().isEmpty() && !mask().contains(local))
        return nullptr;
    QWidget* child = childAt(local);
    return child ? child : nullptr;
}

bool HoverButtons::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The mask is built from button geometries, so it goes stale when the layout moves one.
        // Passing isFading() keeps buttons that are still fading out.
        updateHitArea(isFading());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HoverButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateHitArea(isFading());
}

} // namespace pinwick
