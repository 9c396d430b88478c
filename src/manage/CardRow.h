#pragma once

#include "store/Pile.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace pinwick {

class DisclosureArrow;
class PeekView;
class SettingsText;
class TickBox;

// One card of the Manage Cards list: its tick box, its title, the arrow that
// opens its preview, and the preview. Clicks go to the window, which decides.
// The row places its parts itself, so that the list can ask the height of a
// row at a width before it places it.
class CardRow : public QWidget {
    Q_OBJECT
public:
    using Click = std::function<void(const CardID&, bool extending)>;
    using ToggleOpen = std::function<void(const CardID&)>;

    static constexpr int minimumHeight = 36;

    CardRow(Click onClick, ToggleOpen onToggleOpen, QWidget* parent = nullptr);

    // Re-renders the title and preview only when the card changed or the
    // preview opened or closed.
    void show(const PileCard& card, bool ticked, bool open);
    using QWidget::show;

    const std::optional<PileCard>& card() const { return m_card; }
    bool isTicked() const { return m_ticked; }
    bool isOpen() const { return m_open; }
    // How many times the title and preview were rendered (a card change or a toggle).
    int renders() const { return m_renders; }

    // "Untitled" for a blank title.
    QString shownTitle() const;

    // The row's height at this width: the whole wrapped title and, when open, the preview.
    int heightFor(int width) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }

    TickBox* box() const { return m_box; }
    SettingsText* title() const { return m_title; }
    DisclosureArrow* arrow() const { return m_arrow; }
    PeekView* peek() const { return m_peek; }

    // Toggles as a plain click would (assistive technology's press).
    bool press();
    // The keyboard is on this row of the list: it shows the focus ring.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts {
        QRect title, peek;
        int height = 0;
    };
    // Where the title and the preview go at this width, and the row's height.
    Parts measure(int width) const;
    void placeParts();
    void renderPeek(bool open);

    Click m_onClick;
    ToggleOpen m_onToggleOpen;
    TickBox* m_box;
    SettingsText* m_title;
    DisclosureArrow* m_arrow;
    PeekView* m_peek;
    std::optional<PileCard> m_card;
    bool m_ticked = false;
    bool m_open = false;
    bool m_current = false;
    int m_renders = 0;
    // The last measure, until the width or what the row shows changes.
    mutable int m_measuredWidth = -1;
    mutable Parts m_measured;
};

} // namespace pinwick
