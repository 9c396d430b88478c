#pragma once

#include "onboarding/TourSession.h"

#include <QPointer>

namespace pinwick {

class GuideOverlay;
class HintPanel;

// The tour's windows: the hint panel and the guide overlay over the desk.
// Made once and reused for every tour.
class TourStage final : public TourScreen {
public:
    TourStage();
    ~TourStage() override;

    void setOnInput(std::function<void(TourInput)> onInput) override;
    void show(const TourScene& scene, bool takesKey) override;
    void hide() override;
    // The width offered plus the panel's margins, and the height the card needs at that width.
    QSizeF panelSize(const HintCard& card, double width) override;

    HintPanel* panel() const;
    GuideOverlay* overlay() const;

private:
    QPointer<HintPanel> m_panel;
    QPointer<GuideOverlay> m_overlay;
};

} // namespace pinwick
