#include "onboarding/TourStage.h"

#include "onboarding/GuideOverlay.h"
#include "onboarding/HintPanel.h"
#include "platform/ScreenSpace.h"

namespace pinwick {

TourStage::TourStage()
    : m_panel(new HintPanel)
    , m_overlay(new GuideOverlay)
{ }

TourStage::~TourStage()
{
    for (QWidget* window : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_overlay)}) {
        if (window) {
            window->hide();
            window->deleteLater();
        }
    }
}

HintPanel* TourStage::panel() const
{
    return m_panel;
}

GuideOverlay* TourStage::overlay() const
{
    return m_overlay;
}

void TourStage::setOnInput(std::function<void(TourInput)> onInput)
{
    m_panel->hint()->onInput = onInput ? std::move(onInput) : [](TourInput) {};
}

void TourStage::show(const TourScene& scene, bool takesKey)
{
    m_panel->hint()->show(scene.card);
    const QRect frame = ScreenSpace::current().toQtRect(scene.pointing.panel);
    if (m_panel->geometry() != frame)
        m_panel->setGeometry(frame);
    m_overlay->apply(scene.pointing);
    m_panel->setTakesFocus(takesKey);
    if (takesKey) {
        m_panel->show();
        m_panel->raise();
        m_panel->activateWindow();
    } else if (!m_panel->isVisible()) {
        m_panel->show();
    }
    if (!m_overlay->isVisible())
        m_overlay->show();
    // The overlay stays above the panel so that the notch lies over its edge.
    m_overlay->raise();
}

void TourStage::hide()
{
    m_panel->hide();
    m_overlay->hide();
}

QSizeF TourStage::panelSize(const HintCard& card, double width)
{
    return QSizeF(width + 6, HintView::plan(card, width + 6).height);
}

} // namespace pinwick
