/*
 * Keeps a popover list of the stacked cards in step with the stack's arrangement and turns input
 * on it into commands. New arrangements come in through apply, which stores them and, while the
 * list is shown, patches the model; toggle reloads the model in full when it opens the list. Keys,
 * clicks and drops go out through the send callback, and the rows change only when a new
 * arrangement comes back through apply. Selection and drag are remembered as card identities, not
 * rows, so a reorder in between doesn't shift them to another card.
 */
#include "stack/StackArranger.h"

#include "ink/Palette.h"
#include "platform/Announcer.h"
#include "platform/Popover.h"
#include "stack/ArrangerTable.h"
#include "stack/GripView.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// The delegate reads both: currentRole holds a bool, dotRole a colour, or an invalid value for a
// row without a dot.
enum Role { currentRole = Qt::UserRole + 1, dotRole };

constexpr int listWidth = 260;
constexpr int maxVisibleRows = 10;
// The delegate's size hint and contentSize both use this, so the popover's height fits whole rows.
constexpr double rowHeight = 24;

// The longest common subsequence of two identity lists, as the old indexes
// to remove and the new indexes to insert.
struct Difference {
    // Both lists are in ascending order, and patch relies on it.
    std::vector<qsizetype> removals;
    std::vector<qsizetype> insertions;
};

// Compares rows by identity only, so a changed title is no difference. Time and memory grow with
// the product of the two lengths.
Difference difference(const QList<StackRow>& from, const QList<StackRow>& to)
{
    const qsizetype n = from.size();
    const qsizetype m = to.size();
    // lcs[i][j] is the length of the longest common subsequence of from[i..] and to[j..]. The
    // extra row and column stay 0 for the empty tails, so the loops can read i + 1 and j + 1
    // without a bounds check.
    std::vector<std::vector<int>> lcs(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            lcs[i][j]
                = from[i].id == to[j].id ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    Difference d;
    qsizetype i = 0;
    qsizetype j = 0;
    // Walks both lists from the front and drops whichever side keeps the longer common rest; a tie
    // counts as a removal. From A B C to C A B: skipping A leaves 1 in common, skipping C leaves
    // 2, so C is inserted at 0, A and B match, and the old C is removed at 2.
    while (i < n && j < m) {
        if (from[i].id == to[j].id) {
            ++i;
            ++j;
        } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
            d.removals.push_back(i++);
        } else {
            d.insertions.push_back(j++);
        }
    }
    // Whatever is left of one list after the other has run out has no partner.
    for (; i < n; ++i)
        d.removals.push_back(i);
    for (; j < m; ++j)
        d.insertions.push_back(j);
    return d;
}

} // namespace

// The rows as the list shows them.
class StackArranger::Model final : public QAbstractListModel {
public:
    Arrangement shown;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(shown.rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= shown.rows.size())
            return {};
        const qsizetype row = index.row();
        switch (role) {
        case Qt::DisplayRole:
            return shown.rows[row].title;
        case Qt::AccessibleTextRole:
            return shown.spokenRow(row);
        case currentRole:
            return shown.current && *shown.current == shown.rows[row].id;
        case dotRole:
            // The invalid value returned without a dot is what makes the delegate move the title
            // to the left.
            if (const auto dot = shown.dot(row))
                return Palette::CardColors {}[*dot];
            return {};
        default:
            return {};
        }
    }

    // Patches the rows from `shown` to `next`: one move for a reorder, else
    // removals and insertions; then every row's data is refreshed.
    void patch(const Arrangement& next)
    {
        const Difference d = difference(shown.rows, next.rows);
        // One card removed and inserted again is a reorder. Reported as a move, it lets the view's
        // persistent indexes, and so the selection, follow the row instead of losing it.
        if (d.removals.size() == 1 && d.insertions.size() == 1
            && shown.rows[d.removals[0]].id == next.rows[d.insertions[0]].id) {
            const int from = int(d.removals[0]);
            const int to = int(d.insertions[0]);
            // Qt wants the row before which the moved one lands, counted before the move. Moving
            // row 0 to index 2 of three rows therefore passes 3, while moving row 2 to index 0
            // passes 0.
            beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
            shown.rows.move(from, to);
            endMoveRows();
        } else {
            // From the back, so the old indexes still to come stay valid.
            for (auto r = d.removals.rbegin(); r != d.removals.rend(); ++r) {
                beginRemoveRows({}, int(*r), int(*r));
                shown.rows.removeAt(*r);
                endRemoveRows();
            }
            // In ascending order every row before n is already in its final place, so the new
            // index can be used as it is.
            for (qsizetype n : d.insertions) {
                beginInsertRows({}, int(n), int(n));
                shown.rows.insert(n, next.rows[n]);
                endInsertRows();
            }
        }
        // Kept rows may have a new title, dot or current mark, which the identity comparison
        // doesn't notice, so the whole arrangement is taken over and every row is announced as
        // changed.
        shown = next;
        if (!shown.rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(shown.rows.size()) - 1));
    }

    // Drops the view's selection and indexes, so toggle calls select afterwards.
    void reset(const Arrangement& next)
    {
        beginResetModel();
        shown = next;
        endResetModel();
    }
};

// Draws a row: the current card's and the selected row's background, the
// colour dot, the title and the grip.
class StackArranger::Delegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), int(rowHeight));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRectF row = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool current = index.data(currentRole).toBool();
        const bool selected = option.state & QStyle::State_Selected;
        if (current || selected) {
            QPainterPath back;
            back.addRoundedRect(row.adjusted(4, 1, -4, -1), 5, 5);
            // The selected row gets the full highlight; the current card's row, when not selected,
            // gets it at half strength.
            QColor fill = Palette::highlight();
            if (!selected)
                fill.setAlphaF(0.5f);
            painter->fillPath(back, fill);
        }
        const QVariant dot = index.data(dotRole);
        double titleX = 12;
        if (dot.isValid()) {
            // Rounded down to a whole offset: (24 - 10) / 2 puts the dot 7 below the row's top.
            const double y = row.top() + std::floor((row.height() - 10) / 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(dot.value<QColor>());
            painter->drawEllipse(QRectF(row.left() + 14, y, 10, 10));
            titleX = 28;
        }
        QFont font = option.font;
        font.setPixelSize(12);
        font.setWeight(current ? QFont::DemiBold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(Palette::ink());
        // The title ends where the grip begins; the width is kept from going negative in a very
        // narrow row.
        const QRectF title(row.left() + titleX, row.top(),
            std::max(0.0, row.width() - GripView::width - titleX), row.height());
        const QString text = QFontMetricsF(font).elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width());
        painter->drawText(title, Qt::AlignVCenter | Qt::AlignLeft, text);
        GripView::draw(*painter, GripView::rect(row));
        painter->restore();
    }
};

StackArranger::StackArranger(QWidget* control, Send send, Speak spoken, std::function<void()> changed)
    : QObject(nullptr)
    , m_send(std::move(send))
    , m_spoken(std::move(spoken))
    , m_changed(std::move(changed))
    , m_popover(std::make_unique<Popover>(control))
{
    // The unique_ptr owns the popover, so no QObject parent may delete it as well.
    m_popover->setParent(nullptr);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    m_table = new ArrangerTable(m_content);
    layout->addWidget(m_table);
    m_content->setFocusProxy(m_table);

    m_model = new Model;
    m_model->setParent(this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new Delegate(m_table));
    m_table->setAccessibleName(u"Stack order"_s);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->viewport()->setAutoFillBackground(false);
    m_table->setAutoFillBackground(false);
    m_table->setStyleSheet(u"QListView { background: transparent; border: none; }"_s);

    // The callbacks hold a guarded pointer, so one that runs after the arranger is gone does
    // nothing.
    QPointer<StackArranger> self(this);
    m_table->onKey = [self](ArrangerKey key) {
        if (self)
            self->handle(int(key));
    };
    m_table->onClick = [self](int row) {
        if (self)
            self->rowClicked(row);
    };
    m_table->onDragStart = [self](int row) {
        if (!self || row < 0 || row >= self->m_arrangement.rows.size())
            return false;
        // The identity is kept, not the row, because a render during the drag can move the card.
        self->m_dragging = self->m_arrangement.rows[row].id;
        return true;
    };
    m_table->canDrop = [self](int gap) {
        if (!self)
            return false;
        // Looks up the card's row afresh, so the gap is judged against the present order.
        const auto from = self->indexOf(self->m_dragging);
        return from && ArrangerTable::dropTarget(int(*from), gap).has_value();
    };
    m_table->onDrop = [self](int gap) {
        if (!self)
            return;
        // A copy, because move keeps a reference to the identity while it sends, and a render or
        // the end of the drag can reset m_dragging meanwhile.
        const std::optional<CardID> id = self->m_dragging;
        const auto from = self->indexOf(id);
        if (!from)
            return;
        if (const auto target = ArrangerTable::dropTarget(int(*from), gap))
            self->move(*id, *target);
    };
    m_table->onDragEnd = [self] {
        if (self)
            self->m_dragging.reset();
    };
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &StackArranger::selectionChanged);
    m_popover->onClose = [self] {
        if (self)
            self->closed();
    };
}

StackArranger::~StackArranger()
{
    // Until the popover first showed it, the list is ours.
    if (m_content && !m_content->parent())
        delete m_content;
}

// The 12 are the layout's margins of 6 above and below. 3 rows give a height of 84; 15 rows are
// capped at 10 and give 252, and the rest scrolls.
QSize StackArranger::contentSize(qsizetype rows)
{
    return QSize(listWidth, int(std::min<qsizetype>(rows, maxVisibleRows) * rowHeight + 12));
}

bool StackArranger::isShown() const
{
    return m_popover->isOpen();
}

void StackArranger::close()
{
    m_popover->close();
}

void StackArranger::toggle(const QRect& beside, const QRect& badge, QWidget* of, const QMouseEvent* press)
{
    // The press is checked even when the list is no longer shown, so a badge press that has just
    // closed it doesn't open it again.
    if (isShown() || (press && m_popover->closingPress(press))) {
        close();
        return;
    }
    // The fallback selection below takes the first row, so there must be one.
    if (m_arrangement.rows.isEmpty() || !of)
        return;
    m_anchorView = of;
    m_anchorRect = badge;
    m_selectedID
        = m_arrangement.current ? m_arrangement.current : std::optional(m_arrangement.rows.first().id);

    // While the flag is set selectionChanged does nothing, so the reset can't overwrite the
    // m_selectedID that select needs next.
    m_patching = true;
    m_model->reset(m_arrangement);
    m_patching = false;
    select(m_selectedID);
    resizeContent();
    const QRect anchor(of->mapToGlobal(beside.topLeft()), beside.size());
    of->window()->activateWindow();
    m_popover->show(m_content, anchor, Popover::Edge::left);
    m_table->setFocus(Qt::PopupFocusReason);
    // Scrolled only now that the list has its size: before, "into view" means the top of an empty
    // viewport. The least scrolling that shows the row, from the top of the list.
    m_table->verticalScrollBar()->setValue(0);
    if (const auto row = indexOf(m_selectedID))
        m_table->scrollTo(m_model->index(int(*row)), QAbstractItemView::EnsureVisible);
    m_changed();
}

void StackArranger::resizeContent()
{
    m_content->setFixedSize(contentSize(m_arrangement.rows.size()));
    // Before the first showing there is no visible window to adjust; later a changed number of
    // rows has to resize the open popover too.
    if (QWidget* window = m_popover->window(); window && window->isVisible())
        window->adjustSize();
}

// Runs from the popover's onClose and ends any drag, so no dragged card is left over for the next
// opening.
void StackArranger::closed()
{
    m_table->cancelDrag();
    m_dragging.reset();
    m_changed();
}

void StackArranger::apply(const Arrangement& next)
{
    if (next == m_arrangement)
        return;
    // Stored even while the list is closed, because toggle fills the model from it.
    m_arrangement = next;
    if (!isShown())
        return;
    if (next.rows.isEmpty()) {
        close();
        return;
    }
    // The dragged card has left the stack. indexOf already searches the new rows here, while the
    // model still shows the old ones.
    if (m_dragging && !indexOf(m_dragging))
        m_table->cancelDrag();
    m_patching = true;
    m_model->patch(next);
    m_patching = false;
    // When the selected card is gone, the selection falls back to the current card, or to the
    // first row without one. With B selected in A B C and A current, a change to A C selects A.
    if (m_selectedID && !indexOf(m_selectedID))
        m_selectedID = next.current ? next.current : std::optional(next.rows.first().id);
    select(m_selectedID);
    resizeContent();
}

// The result is a row of m_arrangement. It is a model row as well only once the model has been
// reset or patched to that arrangement.
std::optional<qsizetype> StackArranger::indexOf(const std::optional<CardID>& id) const
{
    if (!id)
        return std::nullopt;
    for (qsizetype i = 0; i < m_arrangement.rows.size(); ++i) {
        if (m_arrangement.rows[i].id == *id)
            return i;
    }
    return std::nullopt;
}

void StackArranger::select(const std::optional<CardID>& id)
{
    // Looked up before the selection is touched: callers pass m_selectedID by reference, and
    // selectionChanged writes to it during the calls below.
    const auto row = indexOf(id);
    const QModelIndex wanted = row ? m_model->index(int(*row)) : QModelIndex();
    QItemSelectionModel* selection = m_table->selectionModel();
    const QModelIndexList now = selection->selectedIndexes();
    // Changes the selection only when it differs from the wanted one, so a render that leaves it
    // alone causes no selection signals.
    if (now.size() != (wanted.isValid() ? 1 : 0) || (wanted.isValid() && now.first() != wanted)) {
        if (wanted.isValid())
            selection->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
        else
            selection->clearSelection();
    }
    if (wanted.isValid())
        m_table->scrollTo(wanted);
}

// Follows the user's selection into m_selectedID. Without a selected row it becomes empty, and the
// move and show keys then do nothing.
void StackArranger::selectionChanged()
{
    if (m_patching)
        return;
    const QModelIndexList now = m_table->selectionModel()->selectedIndexes();
    if (now.isEmpty() || now.first().row() >= m_arrangement.rows.size())
        m_selectedID.reset();
    else
        m_selectedID = m_arrangement.rows[now.first().row()].id;
}

void StackArranger::rowClicked(int row)
{
    if (row < 0 || row >= m_arrangement.rows.size())
        return;
    // A press on the grip is meant for dragging, so its click doesn't show the card.
    if (m_table->lastMouseDownOnGrip())
        return;
    m_send(commands::ShowStacked {m_arrangement.rows[row].id});
}

void StackArranger::handle(int raw)
{
    const auto key = ArrangerKey(raw);
    switch (key) {
    case ArrangerKey::moveUp:
    case ArrangerKey::moveDown: {
        const auto i = indexOf(m_selectedID);
        if (!i)
            return;
        const auto step = key == ArrangerKey::moveUp ? Arrangement::Step::up : Arrangement::Step::down;
        // The arrangement decides whether the step is possible: it gives either the target index
        // to send or, possibly, a refusal to speak.
        const Arrangement::Nudge nudge = m_arrangement.nudge(*m_selectedID, step);
        if (nudge.which == Arrangement::Nudge::Case::move)
            move(*m_selectedID, nudge.to);
        else if (const auto refusal = nudge.refusal())
            announce(*refusal);
        return;
    }
    case ArrangerKey::show:
        if (m_selectedID)
            m_send(commands::ShowStacked {*m_selectedID});
        return;
    case ArrangerKey::close:
        close();
        return;
    }
}

void StackArranger::move(const CardID& id, qsizetype to)
{
    // Sending can run any amount of the desk's code, even code that destroys this arranger, so
    // members are used again only after the check.
    QPointer<StackArranger> self(this);
    // The desk renders before send returns, so the arrangement below is the new one.
    m_send(commands::Arrange {id, to});
    if (!self)
        return;
    // Nothing is announced when the new arrangement has no place to speak for the card.
    if (const auto place = m_arrangement.spokenPlace(id))
        announce(u"Moved to "_s + *place);
}

void StackArranger::announce(const QString& text)
{
    if (m_spoken)
        m_spoken(text);
    else
        Announcer::post(text);
}

} // namespace pinwick
