#pragma once

#include "onboarding/HintCard.h"
#include "onboarding/TourFlow.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QTextDocument;

namespace pinwick {

class ActionButton;

// A line of tour text drawn 4 points in from its top and bottom.
class TourText : public QWidget {
    Q_OBJECT
public:
    explicit TourText(QWidget* parent = nullptr);
    ~TourText() override;

    void setText(QTextDocument* text, const QString& spoken);
    const QTextDocument* text() const { return m_text; }
    QString spoken() const { return accessibleName(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTextDocument* m_text = nullptr;
};

// The segmented progress bar: one segment per page.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    int page = 1;
    int count = 1;

    // The segments at a width, left to right.
    static QList<QRectF> segments(double width, double height, int count);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The hint card's content: where it stands in the tour, the texts and the buttons.
class HintView : public QWidget {
    Q_OBJECT
public:
    enum class Part { row, turn, title, body, more, link, foot };
    struct Plan {
        std::map<Part, QRectF> parts;
        double height = 0;
    };

    explicit HintView(QWidget* parent = nullptr);

    std::function<void(TourInput)> onInput = [](TourInput) {};

    // Updates every subview for the card; nothing when it is the card shown.
    void show(const HintCard& card);
    const std::optional<HintCard>& shown() const { return m_shown; }
    // Where each region goes in a panel of that width, y down, and the panel's height.
    static Plan plan(const HintCard& card, double width);

    TourText* progress() const { return m_progress; }
    ProgressBar* bar() const { return m_bar; }
    TourText* turn() const { return m_turn; }
    TourText* title() const { return m_title; }
    TourText* body() const { return m_body; }
    TourText* more() const { return m_more; }
    ActionButton* skip() const { return m_skip; }
    ActionButton* moreLink() const { return m_moreLink; }
    ActionButton* back() const { return m_back; }
    ActionButton* next() const { return m_next; }
    ActionButton* startUsing() const { return m_startUsing; }

    // The window is shaped (no compositor): the backdrop fills it out to its hard edge.
    void setOpaque(bool opaque);
    // The paper as it shows: the translucent hint paper over the backdrop every card-like window
    // paints, with or without a compositor. The guide's notch is filled with it to join the paper.
    static QColor shownPaper();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    TourText* m_progress;
    ProgressBar* m_bar;
    TourText* m_turn;
    TourText* m_title;
    TourText* m_body;
    TourText* m_more;
    ActionButton* m_skip;
    ActionButton* m_moreLink;
    ActionButton* m_back;
    ActionButton* m_next;
    ActionButton* m_startUsing;
    std::optional<HintCard> m_shown;
    bool m_opaque = false;
};

// The small floating panel of the guided tour. It never changes the desk: its
// buttons only send inputs. It takes no keyboard focus, not even when clicked,
// unless it is asked to take it (the last page).
class HintPanel : public QWidget {
    Q_OBJECT
public:
    HintPanel();
    HintView* hint() const { return m_hint; }

    // Whether the window manager and Qt may give the panel the keyboard focus.
    void setTakesFocus(bool takes);
    bool takesFocus() const { return !(windowFlags() & Qt::WindowDoesNotAcceptFocus); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    HintView* m_hint;
};

} // namespace pinwick
