#pragma once

#include "stack/SpreadPicker.h"
#include "stack/SpreadPickerView.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QWidget;

namespace pinwick {

class Popover;

// Shows the spread picker below the stack's spread button and hands its
// actions to the desk. While it is open, a fresh picker from the desk is
// merged into the one shown, keeping the user's focus and unfinished selection.
// A press on the spread button while it is open only closes it.
class SpreadPickerPopover : public QObject {
    Q_OBJECT
public:
    explicit SpreadPickerPopover(std::function<void(const SpreadPickerAction&)> onAction);
    ~SpreadPickerPopover() override;

    // `below` is the spread button's rectangle in `of`.
    void show(const SpreadPicker& picker, const QRect& below, QWidget* of);
    bool isShown() const;
    void close();

    SpreadPickerView* view() const { return m_view; }
    Popover* popover() const { return m_popover.get(); }
    std::function<void()> onBeep;

private:
    std::function<void(const SpreadPickerAction&)> m_onAction;
    std::unique_ptr<Popover> m_popover;
    QPointer<SpreadPickerView> m_view;
    QPointer<QWidget> m_anchorView;
    QRect m_anchorRect;
};

} // namespace pinwick
