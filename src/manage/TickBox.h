#pragma once

#include "manage/ManageList.h"

#include <QWidget>

namespace pinwick {

// The square tick box of the card list: white and framed for none, dark with a
// light dash for mixed and a light tick for all. 16 × 16 points.
class TickBox : public QWidget {
    Q_OBJECT
public:
    explicit TickBox(QWidget* parent = nullptr);

    ManageList::SelectAll state() const { return m_state; }
    void setState(ManageList::SelectAll state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ManageList::SelectAll m_state = ManageList::SelectAll::none;
};

} // namespace pinwick
