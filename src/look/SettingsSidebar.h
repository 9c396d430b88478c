#pragma once

#include <QList>
#include <QListView>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStandardItemModel;

namespace pinwick {

// One row of the sidebar: a title and, for places that hold cards, how many.
struct SidebarRow {
    QString title;
    std::optional<int> count;

    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

// The dark navigation column of the settings look: a list of rows drawn light on dark, the
// title underlined under the pointer, the selected row on a light band. The owner decides
// what a selection means through onSelect, which hears each new selection once.
class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 168;
    static constexpr int rowHeight = 32;

    // label: the list's accessible name.
    SettingsSidebar(const QString& label, const QList<SidebarRow>& rows, QWidget* parent = nullptr);

    QListView* table() const { return table_; }
    const QList<SidebarRow>& rows() const { return rows_; }

    std::function<void(int)> onSelect = [](int) {};
    // The row last reported or set by the owner; setting it first keeps a selection made in
    // code from being reported back.
    std::optional<int> selected;

    // Selects the row alone (reported unless selected already holds it).
    void selectRow(int row);
    using QWidget::update;
    // New counts for the same titles, in the same order.
    void update(const QList<SidebarRow>& rows);

    // "1 card", "12 cards", or nothing without a count.
    static QString spokenCount(const std::optional<int>& count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void selectionChanged();

    QListView* table_;
    QStandardItemModel* model_;
    QList<SidebarRow> rows_;
};

} // namespace pinwick
