#pragma once

#include "card/EnlargeLimits.h"
#include "model/Desk.h"
#include "model/Faces.h"
#include "stack/Arrangement.h"
#include "stack/RibbonIcon.h"
#include "stack/RibbonLayout.h"
#include "stack/SpreadPicker.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;

namespace pinwick {

class ActionButton;
class CardView;
class CountBadge;
class SpreadPickerPopover;
class StackArranger;

// The whole content of the stack window: the ribbon (new card, hide all,
// spread, colours, the count badge and the menu) and one page, a card view in
// its stack form, with the four flip bands around it. It changes nothing in
// the desk: it sends commands and calls the closures it was built with.
class StackView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const Command&)> send;
        // The menu of the menu button, popped up on every press (the caller keeps it).
        std::function<QMenu*()> menu;
        std::function<void()> toggleHidden;
        std::function<void()> spread;
        std::function<void(const SpreadPickerAction&)> pickerAction;
        std::function<void()> arrangerChanged;
        std::function<void(bool)> setEnlarged;
    };

    explicit StackView(Hooks hooks, QWidget* parent = nullptr);
    ~StackView() override;

    // A press on the ribbon's background: true when the window took it (a drag may follow).
    std::function<bool(QMouseEvent*)> onRibbonPress = [](QMouseEvent*) { return false; };

    void apply(const StackFace& face, const Arrangement& arrangement, const Visibility& visibility,
        const std::optional<EnlargeLimits>& enlarge);
    // The pointer over the view (none: elsewhere) and whether the page's card holds its hover buttons.
    void hover(std::optional<QPointF> at, bool holding);

    bool showsCard() const { return m_showsCard; }
    bool allHidden() const { return m_allHidden; }
    const std::optional<EnlargeLimits>& enlarge() const { return m_enlarge; }
    std::optional<Edge> hoveredEdge() const { return m_hoveredEdge; }
    bool cardEditing() const { return m_cardEditing; }
    bool showsLessonsDot() const { return m_showsLessonsDot; }
    // Set by the application while the lessons have something new.
    void setShowsLessonsDot(bool shows);

    CardView* cardView() const { return m_cardView; }
    ActionButton* newButton() const { return m_newButton; }
    ActionButton* toggleButton() const { return m_toggleButton; }
    ActionButton* spreadButton() const { return m_spreadButton; }
    ActionButton* colorsButton() const { return m_colorsButton; }
    ActionButton* menuButton() const { return m_menuButton; }
    CountBadge* badge() const { return m_badge; }
    QLabel* noticeLabel() const { return m_notice; }
    StackArranger* arranger() const { return m_arranger.get(); }
    SpreadPickerPopover* spreadPicker() const { return m_spreadPicker.get(); }
    // The last ribbon layout (tests, the tour's rectangles).
    const RibbonLayout& ribbon() const { return m_ribbon; }
    // The device pixel ratio the ribbon icons are made for; 0 until laid out.
    double iconScale() const { return m_iconScale; }
    // The ribbon laid out now (after a change of size, state or scale).
    void layOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setIcon(ActionButton* button, RibbonIcon::Source source);
    void showIcon(ActionButton* button, double scale);
    RibbonLayout::Icon metrics(ActionButton* button) const;
    double scale() const;
    void setAllHidden(bool hidden);
    void setColorsLook(ColorsLook look);
    void flip(Direction direction);
    void popUpMenu();

    Hooks m_hooks;
    ActionButton* m_newButton = nullptr;
    ActionButton* m_toggleButton = nullptr;
    ActionButton* m_spreadButton = nullptr;
    ActionButton* m_colorsButton = nullptr;
    ActionButton* m_menuButton = nullptr;
    CountBadge* m_badge = nullptr;
    QLabel* m_notice = nullptr;
    CardView* m_cardView = nullptr;
    std::unique_ptr<StackArranger> m_arranger;
    std::unique_ptr<SpreadPickerPopover> m_spreadPicker;
    QHash<const ActionButton*, RibbonIcon::Source> m_symbols;
    QHash<const ActionButton*, RibbonIcon> m_icons;
    RibbonLayout m_ribbon;
    double m_iconScale = 0;
    ColorsLook m_colorsLook = ColorsLook::off;
    bool m_showsLessonsDot = false;
    bool m_showsCard = true;
    std::optional<EnlargeLimits> m_enlarge;
    bool m_allHidden = false;
    std::optional<Edge> m_hoveredEdge;
    bool m_cardEditing = false;
};

} // namespace pinwick
