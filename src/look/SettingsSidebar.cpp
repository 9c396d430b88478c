/*
 * Shows a fixed set of titled rows in a list view and reports each newly selected row to the
 * owner. The rows live in a standard item model, which a delegate paints by hand; the sidebar
 * itself paints only the dark column behind them. Clicks, arrow keys and selectRow() all go
 * through the list's selection model, whose signal leads to selectionChanged(), and that compares
 * the row with selected before calling onSelect. update() refreshes titles and counts in place, so
 * the selection stays as it is.
 */
#include "look/SettingsSidebar.h"

#include "ink/Palette.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsStyle.h"

#include <QCoreApplication>
#include <QHoverEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace pinwick {

namespace {

// Holds the count beside the title in each item; an invalid QVariant means the row has none.
constexpr int countRole = Qt::UserRole + 1;

// Draws a row: the title 16 points in, the count 16 points from the right on the title's
// baseline, the selected row on the canvas-coloured band with the focus frame inside it.
class SidebarDelegate : public QStyledItemDelegate {
public:
    // The table is both the parent, which deletes the delegate, and the widget whose focus decides
    // on the frame.
    explicit SidebarDelegate(QListView* table)
        : QStyledItemDelegate(table)
        , table_(table)
    { }

    // The same size whatever the content: the constructor relies on it to make the table exactly
    // as high as its rows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {SettingsSidebar::width, SettingsSidebar::rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        using SettingsStyle::TextRole;
        using SettingsStyle::Tone;
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        // The view uses one painter for all rows, so font and pen must be put back.
        painter->save();
        TextRole nameRole = TextRole::label;
        Tone nameTone = Tone::inverseMuted;
        Tone countTone = Tone::inverseMuted;
        bool underline = false;
        if (selected) {
            painter->fillRect(r, Palette::Settings::canvas());
            if (SettingsFocusRing::shows(table_)) {
                const QRect frame = r.adjusted(4, 4, -4, -4);
                const QColor ink = Palette::Settings::ink();
                painter->fillRect(QRect(frame.left(), frame.top(), frame.width(), 2), ink);
                // bottom() is the last row inside the frame: in a band from 0 to 31 the frame ends
                // at 27, and this strip covers 26 and 27.
                painter->fillRect(QRect(frame.left(), frame.bottom() - 1, frame.width(), 2), ink);
                painter->fillRect(QRect(frame.left(), frame.top(), 2, frame.height()), ink);
                painter->fillRect(QRect(frame.right() - 1, frame.top(), 2, frame.height()), ink);
            }
            nameRole = TextRole::term;
            nameTone = Tone::ink;
            countTone = Tone::muted;
        } else if (hovered) {
            nameTone = Tone::inverse;
            underline = true;
        }
        QFont nameFont = SettingsStyle::font(nameRole);
        nameFont.setUnderline(underline);
        const QFontMetrics metrics(nameFont);
        // Centres ascent plus descent in the row. With a height of 32, an ascent of 13 and a
        // descent of 3 the baseline is at 21, and the text fills 8 to 24. The count reuses this
        // baseline despite its smaller font.
        const int baseline = r.top() + (r.height() + metrics.ascent() - metrics.descent()) / 2;
        painter->setFont(nameFont);
        painter->setPen(SettingsStyle::color(nameTone));
        // 136 is the width of 168 less 16 on either side.
        const QString title = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, 136);
        painter->drawText(QPoint(r.left() + 16, baseline), title);
        const QVariant count = index.data(countRole);
        // A count of 0 is valid and drawn; only a missing one leaves the place empty.
        if (count.isValid()) {
            const QFont countFont = SettingsStyle::font(TextRole::caption);
            const QString text = QString::number(count.toInt());
            painter->setFont(countFont);
            painter->setPen(SettingsStyle::color(countTone));
            const int w = QFontMetrics(countFont).horizontalAdvance(text);
            // right() + 1 is the edge just past the row: in a row from 0 to 167, a count 14 wide
            // starts at 138 and ends 16 short of 168.
            painter->drawText(QPoint(r.right() + 1 - 16 - w, baseline), text);
        }
        painter->restore();
    }

private:
    QListView* table_;
};

// A list without type-to-select that always keeps one row selected: a Ctrl+click
// never clears the selection and a click beside the rows changes nothing.
class SidebarTable : public QListView {
public:
    void keyboardSearch(const QString&) override { }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent*) const override
    {
        return index.isValid() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
    }
};

// Serves both the first fill and update(). An empty count is written as well, so that it clears an
// earlier one.
void fillItem(QStandardItem* item, const SidebarRow& row)
{
    item->setText(row.title);
    item->setData(row.count ? QVariant(*row.count) : QVariant(), countRole);
    item->setData(SettingsSidebar::spokenCount(row.count), Qt::AccessibleDescriptionRole);
    item->setEditable(false);
}

} // namespace

SettingsSidebar::SettingsSidebar(const QString& label, const QList<SidebarRow>& rows, QWidget* parent)
    : QWidget(parent)
    , table_(new SidebarTable)
    , model_(new QStandardItemModel(this))
    , rows_(rows)
{
    setFixedWidth(width);
    for (const SidebarRow& row : rows) {
        auto* item = new QStandardItem;
        fillItem(item, row);
        // The model takes ownership of the item.
        model_->appendRow(item);
    }
    table_->setModel(model_);
    table_->setItemDelegate(new SidebarDelegate(table_));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setMouseTracking(true);
    table_->viewport()->setAttribute(Qt::WA_Hover);
    // Neither the list nor its viewport fills its background, so the dark column from paintEvent()
    // shows between and behind the titles.
    table_->setAutoFillBackground(false);
    table_->viewport()->setAutoFillBackground(false);
    table_->setFocusPolicy(Qt::StrongFocus);
    table_->setAccessibleName(label);
    table_->setParent(this);
    // Five rows give a height of 160. With both scroll bars off, the table has to hold all its
    // rows at once.
    table_->setGeometry(0, 52, width, int(rows.size()) * rowHeight);
    // Must come after setModel(), which gives the view a new selection model; a connection to the
    // earlier one would hear nothing.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { selectionChanged(); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) {
            // Arrow keys move the current row; the selection follows it.
            if (current.isValid())
                table_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        });
}

QString SettingsSidebar::spokenCount(const std::optional<int>& count)
{
    if (!count)
        return {};
    if (*count == 1)
        return QStringLiteral("1 card");
    return QString::number(*count) + QStringLiteral(" cards");
}

// A row out of range is ignored. Current row and selection are set together, so the arrow keys go
// on from here; the currentChanged handler then selects the same row again, which changes nothing.
void SettingsSidebar::selectRow(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    const QModelIndex index = model_->index(row, 0);
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void SettingsSidebar::selectionChanged()
{
    const QModelIndexList chosen = table_->selectionModel()->selectedIndexes();
    // Ignores a moment in which nothing is selected.
    if (chosen.size() != 1)
        return;
    const int row = chosen.first().row();
    if (row < 0 || row >= rows_.size() || selected == row)
        return;
    // Stored before the call, so an onSelect that selects the same row again is not called a
    // second time.
    selected = row;
    onSelect(row);
}

void SettingsSidebar::update(const QList<SidebarRow>& rows)
{
    if (rows == rows_)
        return;
    rows_ = rows;
    // item() gives null past the last row, and fillItem() would dereference it. The loop neither
    // adds nor removes rows.
    for (int i = 0; i < rows.size() && i < model_->rowCount(); ++i)
        fillItem(model_->item(i), rows[i]);
}

void SettingsSidebar::hideEvent(QHideEvent* event)
{
    // No leave event comes once the window is gone: the hovered row would
    // still look hovered when it opens again.
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
    // The viewport is the receiver because the list tracks its hovered row from the viewport's
    // hover events. Sending is immediate, so the event can live on the stack.
    QCoreApplication::sendEvent(table_->viewport(), &leave);
    QWidget::hideEvent(event);
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::Settings::inverse());
}

} // namespace pinwick
