/*
 * Lets the user retitle and reorder a copy of the draft and hands the result to onEnd. m_draft
 * holds the order: the model reads its rows from it and the delegate paints them. A drop and the
 * table's move keys both end in moveCard, which changes the draft first, then the view, then the
 * selection. The selected and the dragged card are remembered by identity, because row numbers
 * shift with a move. The buttons, Return, Escape and closing the window meet in end, which passes
 * on only the first ending.
 */
#include "manage/MakeDocumentSheet.h"

#include "ink/Palette.h"
#include "look/CanvasView.h"
#include "look/ContrastSetting.h"
#include "look/SettingsButton.h"
#include "look/SettingsControl.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsText.h"
#include "look/SettingsTextField.h"
#include "manage/ManageCopy.h"
#include "stack/ArrangerTable.h"
#include "stack/GripView.h"
#include "text/Text.h"

#include <QAbstractListModel>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

using SettingsStyle::TextRole;
using SettingsStyle::Tone;

constexpr int maxVisibleRows = 6;
constexpr int sheetWidth = 456;
// Tells whether "Untitled" stands in for a missing title. The text alone can't, as a card may
// really be called that.
const int untitledRole = Qt::UserRole + 1;

} // namespace

// The draft's cards as rows: the title and its spoken name.
class MakeDocumentSheet::Model final : public QAbstractListModel {
public:
    explicit Model(const MakeDocumentSheet* sheet)
        : m_sheet(sheet)
    { }

    int rowCount(const QModelIndex& parent) const override
    {
        // The list is flat: only the invalid root index has rows beneath it.
        return parent.isValid() ? 0 : int(m_sheet->m_draft.cards.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto& cards = m_sheet->m_draft.cards;
        if (!index.isValid() || index.row() >= cards.size())
            return {};
        const QString title = rowTitle(cards[index.row()]);
        switch (role) {
        case Qt::DisplayRole:
            return title;
        case Qt::AccessibleTextRole:
            return ManageCopy::orderRow(title, index.row(), cards.size());
        case untitledRole:
            return text::trimWhiteSpace(cards[index.row()].note.header).isEmpty();
        default:
            return {};
        }
    }

    // Called after the draft has been reordered. The row count is the same before and after, so
    // only the change of place is reported to the view.
    void moved(int from, int to)
    {
        // Qt wants the row to insert in front of, counted before the move: 0 to 2 is passed as 3,
        // 2 to 0 as 0. Without the extra one, 0 to 1 would name the place the row already has,
        // which Qt rejects.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        endMoveRows();
    }

private:
    // Not owned: the sheet is the model's parent. Reading m_draft through it on each call means
    // there is no second copy to keep in step.
    const MakeDocumentSheet* m_sheet;
};

// A row: the title 8 points in, wrapping within its width, the grip at the trailing end; the
// selected row on the wash, framed in ink while the list has the focus. A title of several lines
// makes its row taller: 2 points above and below its lines, never less than a row's usual height.
class MakeDocumentSheet::Delegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* table = qobject_cast<const QAbstractItemView*>(option.widget);
        // The viewport gets narrower while a scroll bar shows, and the title has to be measured at
        // the width it is painted in.
        const int rowWidth = table ? table->viewport()->width() : option.rect.width();
        const int width = titleWidth(rowWidth);
        // Font, width and wrapping must match those in paint, or lines get cut off. The huge
        // height leaves the wrapped text to set its own.
        const QRect lines = QFontMetrics(titleFont())
                                .boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX),
                                    Qt::AlignLeft | Qt::TextWordWrap, index.data().toString());
        return QSize(rowWidth, std::max(rowHeight, lines.height() + 2 * titlePad));
    }

    static constexpr int titlePad = 2;
    static QFont titleFont() { return SettingsStyle::font(TextRole::body); }
    // The title's width in a row: 368 points, less when the row is narrower (a scroll bar shows).
    static int titleWidth(int rowWidth) { return std::clamp(rowWidth - 8 - int(GripView::width), 0, 368); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect row = option.rect;
        // The view paints its rows with one painter, so the pen and font set here are put back at
        // the end.
        painter->save();
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(row, Palette::Settings::wash());
            const QWidget* table = option.widget;
            if (table && SettingsFocusRing::shows(table)) {
                painter->setPen(QPen(Palette::Settings::ink(), 2));
                // A pen 2 points wide is centred on its path; moving the path in by 1 keeps the
                // whole stroke inside the row.
                painter->drawRect(QRectF(row).adjusted(1, 1, -1, -1));
            }
        }
        const bool untitled = index.data(untitledRole).toBool();
        painter->setFont(titleFont());
        painter->setPen(SettingsStyle::color(untitled ? Tone::muted : Tone::ink));
        const QRect title(
            row.left() + 8, row.top() + titlePad, titleWidth(row.width()), row.height() - 2 * titlePad);
        painter->drawText(
            title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, index.data().toString());
        const QColor grip
            = ContrastSetting::instance().isIncreased() ? Palette::Settings::ink() : QColor(86, 98, 94);
        GripView::draw(*painter, GripView::rect(row), grip);
        painter->restore();
    }
};

// The height of 400 is provisional: setFixedSize replaces it once the content is laid out.
MakeDocumentSheet::MakeDocumentSheet(const DocumentDraft& draft, Announce announce, QWidget* parent)
    : SettingsLookWindow(QSize(sheetWidth, 400), u"Make Document"_s, false, parent)
    , m_draft(draft)
    , m_speak(std::move(announce))
    , m_titleField(SettingsControl::field(draft.title, u"Title"_s))
    , m_table(new ArrangerTable)
    , m_model(new Model(this))
    , m_archiveBox(SettingsControl::checkbox(u"Archive these cards afterwards"_s))
    , m_cancelButton(new SettingsButton(SettingsButton::Look::button, u"Cancel"_s))
    , m_saveButton(new SettingsButton(SettingsButton::Look::primary, u"Save\u2026"_s))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    // setModel doesn't take ownership and the model's constructor takes no parent, so this is what
    // gets it deleted with the sheet.
    m_model->setParent(this);

    // The list.
    m_table->setModel(m_model);
    m_table->setItemDelegate(new Delegate(m_table));
    m_table->rowHeight = rowHeight;
    // Rows grow with a wrapping title.
    m_table->setUniformItemSizes(false);
    // Lays the rows out again when the list's width changes, since wrapped heights depend on it.
    m_table->setResizeMode(QListView::Adjust);
    m_table->setAccessibleName(u"Order"_s);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->keys = {ArrangerKey::moveUp, ArrangerKey::moveDown};
    // The table stores the callbacks below; holding the sheet weakly makes one that fires after
    // the sheet is gone do nothing.
    const QPointer<MakeDocumentSheet> self(this);
    m_table->onKey = [self](ArrangerKey key) {
        if (self && (key == ArrangerKey::moveUp || key == ArrangerKey::moveDown))
            self->step(key == ArrangerKey::moveUp);
    };
    m_table->onDragStart = [self](int row) {
        if (!self || row < 0 || row >= self->m_draft.cards.size())
            return false;
        // The identity is kept instead of the row, and the drop looks up where the card stands by
        // then.
        self->m_dragging = self->m_draft.cards[row].id;
        return true;
    };
    m_table->canDrop = [self](int gap) {
        if (!self)
            return false;
        const qsizetype from = self->indexOf(self->m_dragging);
        // onDrop asks dropTarget the same question, so a gap is offered only where a drop would
        // have a target.
        return from >= 0 && ArrangerTable::dropTarget(int(from), gap).has_value();
    };
    m_table->onDrop = [self](int gap) {
        if (!self)
            return;
        // A copy, because moveCard takes the identity by reference while onDragEnd clears
        // m_dragging.
        const std::optional<CardID> id = self->m_dragging;
        const qsizetype from = self->indexOf(id);
        if (from < 0)
            return;
        if (const auto target = ArrangerTable::dropTarget(int(from), gap))
            self->moveCard(*id, *target);
    };
    m_table->onDragEnd = [self] {
        if (self)
            self->m_dragging.reset();
    };
    // Has to follow setModel, which gives the view a new selection model; an earlier connection
    // would stay with the old one. It keeps m_selectedID in step with clicks and arrow keys, and
    // step works from that member.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        if (rows.isEmpty() || rows.first().row() >= m_draft.cards.size())
            m_selectedID.reset();
        else
            m_selectedID = m_draft.cards[rows.first().row()].id;
    });

    auto* well = new QFrame;
    well->setObjectName(u"orderWell"_s);
    well->setStyleSheet(u"QFrame#orderWell { background: white; border: 1px solid rgb(127, 138, 133); }"_s);
    auto* wellLayout = new QVBoxLayout(well);
    // The frame's line is the list's one point of inset on every side.
    wellLayout->setContentsMargins(0, 0, 0, 0);
    wellLayout->addWidget(m_table);
    // The height counts cards, not wrapped lines: taller rows make the list scroll instead of
    // making the sheet grow.
    well->setFixedSize(listWidth, listHeight(m_draft.cards.size()));

    connect(m_cancelButton, &QAbstractButton::clicked, this, &MakeDocumentSheet::cancel);
    connect(m_saveButton, &QAbstractButton::clicked, this, &MakeDocumentSheet::confirm);
    // Cards taken from the Archive have no need to be archived, so the box is hidden for them, and
    // confirm tests the source again.
    m_archiveBox->setVisible(m_draft.source != Pile::shelf(Shelf::archive));
    m_archiveBox->setChecked(false);

    // Labels.
    const auto label = [](TextRole role, Tone tone, const QString& text) {
        return new SettingsText(role, tone, listWidth, text);
    };
    auto* titleLabel = label(TextRole::label, Tone::ink, u"Title"_s);
    auto* orderLabel = label(TextRole::label, Tone::ink, u"Order"_s);
    titleLabel->setAccessibleName(QString());
    orderLabel->setAccessibleName(QString());

    auto* canvas = new CanvasView;
    auto* column = new QVBoxLayout(canvas);
    // The controls keep their insets at their sides, inside these margins: 24 points to what shows.
    column->setContentsMargins(24 - SettingsStyle::inset, 24, 24 - SettingsStyle::inset, 24);
    column->setSpacing(4);
    column->addWidget(label(TextRole::heading, Tone::ink, u"Make Document"_s));
    column->addSpacing(12);
    column->addWidget(titleLabel);
    column->addWidget(m_titleField);
    column->addSpacing(12);
    column->addWidget(orderLabel);
    column->addWidget(label(TextRole::caption, Tone::muted,
        u"Drag a card by its grip, or select it and press Alt+\u2191 or Alt+\u2193."_s));
    column->addSpacing(4);
    // The list has no insets of its own: it lines up with what the others draw.
    auto* wellRow = new QHBoxLayout;
    wellRow->setContentsMargins(SettingsStyle::inset, 0, SettingsStyle::inset, 0);
    wellRow->addWidget(well);
    column->addLayout(wellRow);
    column->addSpacing(8);
    column->addWidget(m_archiveBox);
    column->addSpacing(20);
    column->addWidget(
        SettingsControl::row({m_cancelButton, m_saveButton}, SettingsControl::RowAlignment::trailing));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(canvas);
    canvas->setFixedWidth(sheetWidth);
    // Read after everything has been added, so the size includes the list's fixed height and
    // leaves out a hidden archive box.
    setFixedSize(outer->sizeHint());

    setTabOrder(m_titleField, m_table);
    setTabOrder(m_table, m_archiveBox);
    setTabOrder(m_archiveBox, m_cancelButton);
    setTabOrder(m_cancelButton, m_saveButton);
    m_titleField->setFocus(Qt::OtherFocusReason);
    // With a card selected from the start the move keys have something to act on; the keyboard
    // focus stays in the title field.
    if (!m_draft.cards.isEmpty())
        select(m_draft.cards.first().id);
}

MakeDocumentSheet::~MakeDocumentSheet() = default;

QString MakeDocumentSheet::rowTitle(const PileCard& card)
{
    // The shown title loses only spaces and tabs, but the test for emptiness strips white space in
    // general, so a header of nothing but line breaks also reads "Untitled". untitledRole uses
    // that wider test as well.
    const QString title = text::trimSpacesAndTabs(card.note.header).toString();
    return text::trimWhiteSpace(title).isEmpty() ? u"Untitled"_s : title;
}

int MakeDocumentSheet::listHeight(qsizetype cards)
{
    // At least one row and at most six, plus a point for the frame's line above and below: no
    // cards give rowHeight + 2, ten give 6 * rowHeight + 2.
    return int(std::clamp<qsizetype>(cards, 1, maxVisibleRows)) * rowHeight + 2;
}

qsizetype MakeDocumentSheet::indexOf(const std::optional<CardID>& id) const
{
    // No identity and an identity missing from the draft both give -1, so callers need a single
    // test.
    if (!id)
        return -1;
    for (qsizetype i = 0; i < m_draft.cards.size(); ++i) {
        if (m_draft.cards[i].id == *id)
            return i;
    }
    return -1;
}

void MakeDocumentSheet::select(const std::optional<CardID>& id)
{
    // Stored directly, because the selection model sends no signal when the same row is already
    // selected.
    m_selectedID = id;
    const qsizetype row = indexOf(id);
    if (row < 0) {
        m_table->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(int(row));
    // Sets the current row along with the selection, so the arrow keys carry on from this card.
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_table->scrollTo(index);
}

void MakeDocumentSheet::moveCard(const CardID& id, qsizetype to)
{
    const qsizetype from = indexOf(id);
    if (from < 0)
        return;
    m_draft.move(id, to);
    // Looked up again because move clamps: with four cards, a request for 9 ends at 3. If the card
    // hasn't moved, nothing is reported to the model or announced.
    const qsizetype now = indexOf(id);
    if (now == from)
        return;
    m_model->moved(int(from), int(now));
    m_table->viewport()->update();
    select(id);
    announce(ManageCopy::movedTo(now, m_draft.cards.size()));
}

void MakeDocumentSheet::step(bool up)
{
    if (!m_selectedID)
        return;
    // nudge changes nothing itself. Up from row 2 gives a move to 1; up from row 0 gives a
    // refusal, which is announced while the order stays.
    const Arrangement::Nudge nudge
        = m_draft.nudge(*m_selectedID, up ? Arrangement::Step::up : Arrangement::Step::down);
    if (nudge.which == Arrangement::Nudge::Case::move)
        moveCard(*m_selectedID, nudge.to);
    else if (const auto refusal = nudge.refusal())
        announce(*refusal);
}

void MakeDocumentSheet::announce(const QString& text)
{
    // live passes nullptr for this callback, so its sheets speak through Announcer.
    if (m_speak)
        m_speak(text);
    else
        Announcer::post(text);
}

void MakeDocumentSheet::confirm()
{
    // Typing and ticking don't touch m_draft, so the title and the archive flag are read from the
    // controls here, into a copy.
    DocumentDraft confirmed = m_draft;
    confirmed.title = m_titleField->text();
    confirmed.archives = m_archiveBox->isChecked() && m_draft.source != Pile::shelf(Shelf::archive);
    end({confirmed});
}

void MakeDocumentSheet::cancel()
{
    end({std::nullopt});
}

void MakeDocumentSheet::end(const Ending& ending)
{
    if (m_ended)
        return;
    // Set before the call, since a handler that closes the sheet comes back here through
    // closeEvent and cancel.
    m_ended = true;
    onEnd(ending);
}

void MakeDocumentSheet::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries KeypadModifier; masking it out lets that key confirm like
    // Return. With Shift, Ctrl or Alt held, the keys go on to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            confirm();
            return;
        case Qt::Key_Escape:
            cancel();
            return;
        default:
            break;
        }
    }
    SettingsLookWindow::keyPressEvent(event);
}

void MakeDocumentSheet::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar counts as Cancel; after Save or Cancel this call has no effect.
    cancel();
    SettingsLookWindow::closeEvent(event);
}

} // namespace pinwick
