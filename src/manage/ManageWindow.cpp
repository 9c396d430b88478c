/*
 * Shows one pile of cards at a time and lets the user tick, move, delete and restore cards or make
 * a document from them. Input changes m_state, and draw() then carries that state into the
 * widgets. A move runs through the pile service and ends in a callback that records it for undo,
 * reports it and rereads the piles. m_moving counts the moves under way, and the buttons, undo and
 * redo wait until it is back at zero. Callbacks that may outlast the window hold it through a
 * QPointer.
 */
#include "manage/ManageWindow.h"

#include "ink/Palette.h"
#include "look/CanvasView.h"
#include "look/SettingsButton.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsSidebar.h"
#include "look/SettingsText.h"
#include "manage/CardList.h"
#include "manage/DeleteQuestion.h"
#include "manage/DestinationButton.h"
#include "manage/DocumentDialogs.h"
#include "manage/ManageCopy.h"
#include "manage/TickBox.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// How far below the Undo link's top the status text starts for both to share a baseline. The
// link centres one caption line in its control, a side inset below its top; the status's fixed
// line height puts its baseline at four fifths of the line, less the font's leading (Qt's rule).
int statusBelowLink()
{
    // For instance, with an inset of 8, a line of 16, ascent 12, descent 3 and no leading, the
    // link's baseline is at 20.5 and the status's at 12.8. Rounded to 21 and 13, they differ by 8.
    const QFontMetricsF metrics(SettingsStyle::font(SettingsStyle::TextRole::caption));
    const qreal line = SettingsStyle::lineHeight(SettingsStyle::TextRole::caption);
    const qreal link
        = SettingsStyle::inset + (line - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    const qreal status = line * 4 / 5 - std::max<qreal>(metrics.leading(), 0);
    return qRound(link) - qRound(status);
}

using SettingsStyle::TextRole;
using SettingsStyle::Tone;

constexpr QSize windowSize(640, 460);

QString pileName(const Pile& pile)
{
    return ManageCopy::name(Location::pile(pile));
}

// A one-point line in one colour.
class Rule final : public QWidget {
public:
    // Only the thin side is fixed, so a layout can stretch the other one.
    Rule(const QColor& color, bool vertical)
        : m_color(color)
    {
        if (vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

// The row above the list: a tick box for all, "Select all" and how many are ticked.
class SelectAllRow final : public QWidget {
public:
    // Adding the box and the count to the layout makes them children of this row, which then
    // deletes them. The window keeps its own pointers so that draw() can update them.
    SelectAllRow(TickBox* box, SettingsText* count)
        : m_box(box)
    {
        setFixedHeight(36);
        // Tab reaches it; Space toggles it as a click does.
        setFocusPolicy(Qt::TabFocus);
        auto* label = new SettingsText(TextRole::caption, Tone::ink, 408, u"Select all"_s);
        // Clicks on the label and the count fall through to the row, so they toggle as well.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* across = new QHBoxLayout(this);
        across->setContentsMargins(16, 0, 16, 0);
        across->setSpacing(0);
        across->addWidget(box, 0, Qt::AlignVCenter);
        across->addSpacing(10);
        across->addWidget(label, 0, Qt::AlignVCenter);
        across->addSpacing(10);
        across->addWidget(count, 0, Qt::AlignVCenter);
        across->addStretch(1);
        setAccessibleName(u"Select all"_s);
    }

    std::function<void()> onToggle = [] {};

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            event->accept();
            onToggle();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Space with Shift, Ctrl or Alt goes to the base class; the keypad flag is masked out
        // because it isn't a key the user holds.
        if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
            event->accept();
            onToggle();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // The ring exists only in paintEvent(), so a change of focus has to ask for a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        // The ring goes around the tick box, as around the settings look's other controls.
        if (!SettingsFocusRing::shows(this))
            return;
        QPainter painter(this);
        const QRect ring = m_box->geometry().adjusted(-4, -4, 4, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::Settings::ink());
        QPainterPath path;
        // Under the path's default odd-even fill, the inner rectangle cuts a hole in the outer
        // one. Around a 16-point box this leaves a frame 24 points wide outside and 20 inside, so
        // 2 points thick.
        path.addRect(ring);
        path.addRect(ring.adjusted(2, 2, -2, -2));
        painter.drawPath(path);
    }

private:
    TickBox* m_box;
};

} // namespace

// One move on the window's undo stack. It has already happened when pushed, so
// the stack's first redo is skipped; after that undo and redo each carry the
// cards back the way they came.
class ManageMove final : public QUndoCommand {
public:
    ManageMove(ManageWindow* window, Shift shift)
        : m_window(window)
        , m_shift(std::make_shared<Shift>(std::move(shift)))
    { }

    void undo() override { step(); }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        step();
    }

private:
    void step()
    {
        // The way back is known once the cards arrived; the command may be gone by then.
        if (m_window)
            m_window->revert(*m_shift, [shift = m_shift](const Shift& back) { *shift = back; });
    }

    QPointer<ManageWindow> m_window;
    // The trip last made. step() has the service reverse it and then stores the return trip here,
    // so one function serves both directions: after Current to Archive is undone, this holds
    // Archive to Current, which the next redo reverses.
    std::shared_ptr<Shift> m_shift;
    bool m_first = true;
};

ManageWindow::ManageWindow(
    std::unique_ptr<PileService> piles, Announce announce, DocumentSetup documents, QWidget* parent)
    : SettingsLookWindow(windowSize, u"Manage Cards"_s, true, parent)
    , m_piles(std::move(piles))
    , m_speak(std::move(announce))
    , m_history(new QUndoStack(this))
    , m_sidebar(nullptr)
    , m_canvas(new CanvasView)
    , m_heading(new SettingsText(TextRole::heading, Tone::ink, 408, QString()))
    , m_selectRow(nullptr)
    , m_selectBox(new TickBox)
    , m_selectCount(new SettingsText(TextRole::caption, Tone::muted, 408, QString()))
    , m_list(new CardList)
    , m_empty(new SettingsText(TextRole::caption, Tone::muted, 408, QString()))
    , m_status(new SettingsText(TextRole::caption, Tone::ink, 408, QString()))
    , m_undoLink(new SettingsButton(SettingsButton::Look::link, u"Undo"_s))
    , m_statusRow(new QWidget)
    , m_buttons(nullptr)
    , m_question(new DeleteQuestion)
    , m_makeDocument(new SettingsButton(SettingsButton::Look::button, u"Make Document\u2026"_s))
    , m_documentSetup(std::move(documents))
{
    // The rows follow Pile::all(), and onSelect and show() convert between index and pile by that
    // same order, so the three must keep using one list.
    QList<SidebarRow> rows;
    for (const Pile& pile : Pile::all())
        rows << SidebarRow {pileName(pile), std::nullopt};
    m_sidebar = new SettingsSidebar(u"Places"_s, rows);
    m_selectRow = new SelectAllRow(m_selectBox, m_selectCount);
    setMinimumSize(windowSize);
    // Adds the sidebar and the select-all row, so both have to be made before this call.
    layOut();

    const QPointer<ManageWindow> self(this);
    m_sidebar->onSelect = [self](int index) {
        if (self && index >= 0 && index < int(Pile::all().size()))
            self->show(Pile::all()[size_t(index)]);
    };
    // SelectAllRow is local to this file, so the member has a more general type. The cast holds
    // because the constructor has just made the object as that class.
    static_cast<SelectAllRow*>(m_selectRow)->onToggle = [self] {
        if (!self)
            return;
        self->m_state.toggleAll();
        self->draw();
    };
    m_list->onClick = [self](const CardID& id, bool extending) {
        if (!self)
            return;
        self->m_state.click(id, extending);
        self->draw();
    };
    m_list->onToggleOpen = [self](const CardID& id) {
        if (!self)
            return;
        const ManageList::Row row {self->m_state.shown, id};
        if (self->m_state.open.contains(row))
            self->m_state.open.remove(row);
        else
            self->m_state.open.insert(row);
        self->draw();
    };
    connect(m_undoLink, &QAbstractButton::clicked, this, [this] { undo(); });
    connect(m_makeDocument, &QAbstractButton::clicked, this, [this] { makeDocumentPressed(); });
    m_question->onAnswer = [self](bool confirmed) {
        if (!self)
            return;
        self->m_question->hide();
        // Taking the list out empties m_asked, so one question's cards can't be moved by a second
        // answer.
        const QList<CardID> asked = std::exchange(self->m_asked, {});
        if (!confirmed)
            return;
        // Cards that left the list since the question was asked stay where they went.
        QList<CardID> going;
        for (const CardID& id : asked) {
            if (self->m_state.ticked.contains(id))
                going.append(id);
        }
        // Ticks belong to the shown pile, so no source is passed and moveCards() uses that one.
        self->moveCards(going, std::nullopt, Location::trash(), std::nullopt);
    };

    // While the question is up no key changes the ticks or the piles it counted.
    const auto shortcut = [this](const QKeySequence& keys, void (ManageWindow::*action)()) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, action] {
            if (!m_question->isVisible())
                (this->*action)();
        });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), &ManageWindow::selectAll);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &ManageWindow::undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &ManageWindow::redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &ManageWindow::redo);

    m_piles->setOnPilesChange([self](PileChange change) {
        if (self)
            self->pilesChanged(change);
    });

    // There are no destination buttons yet; drawButtons() sets the order again once it has made
    // them.
    orderTabs();
    m_sidebar->table()->setFocus(Qt::OtherFocusReason);
    m_sidebar->selected = 0;
    m_sidebar->selectRow(0);
    // The lists have to be stored before the first draw, which would otherwise show every pile
    // with a count of 0.
    reloadAll();
    draw();
}

ManageWindow::~ManageWindow()
{
    // The service may outlive us (the desk controller keeps its slot).
    m_piles->setOnPilesChange(nullptr);
}

void ManageWindow::layOut()
{
    auto* across = new QHBoxLayout(this);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    across->addWidget(m_sidebar);
    across->addWidget(m_canvas, 1);

    auto* column = new QVBoxLayout(m_canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headingRow = new QHBoxLayout;
    // The left margin gives up the style's inset, so a control that insets its content by that
    // much shows it at 16 points, level with the select-all row.
    headingRow->setContentsMargins(16 - SettingsStyle::inset, 24, 16, 12);
    headingRow->addWidget(m_heading);
    headingRow->addStretch(1);
    column->addLayout(headingRow);
    column->addWidget(new Rule(Palette::Settings::wash(), false));
    column->addWidget(m_selectRow);
    column->addWidget(new Rule(Palette::Settings::ink(), false));
    column->addWidget(m_list, 1);
    column->addWidget(new Rule(Palette::Settings::wash(), false));

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(16 - SettingsStyle::inset, 0, 16 - SettingsStyle::inset, 0);
    bottom->setSpacing(0);
    auto* statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 8, 0, 0);
    statusLayout->setSpacing(8);
    // The status starts as far below the link's top as the link's text stands below the status's
    // first baseline, so that the link stands on that line however many lines follow.
    auto* statusText = new QVBoxLayout;
    // A negative difference is cut to 0, since the status can't start above the top of its row.
    statusText->setContentsMargins(0, std::max(statusBelowLink(), 0), 0, 0);
    statusText->addWidget(m_status);
    statusLayout->addLayout(statusText);
    statusLayout->addWidget(m_undoLink, 0, Qt::AlignTop);
    statusLayout->addStretch(1);
    m_statusRow->hide();
    bottom->addWidget(m_statusRow);

    auto* buttonsRow = new QWidget;
    buttonsRow->setFixedHeight(48);
    m_buttons = new QHBoxLayout(buttonsRow);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    // Destination buttons, the hairline and Make Document sit 4 points apart.
    m_buttons->setSpacing(4);
    // Takes index 0 and pushes the rest to the right; drawButtons() relies on it being there and
    // inserts from index 1.
    m_buttons->addStretch(1);
    auto* divider = new Rule(Palette::Settings::wash(), true);
    divider->setFixedHeight(20);
    m_buttons->addWidget(divider, 0, Qt::AlignVCenter);
    m_buttons->addWidget(m_makeDocument, 0, Qt::AlignVCenter);
    bottom->addWidget(buttonsRow);
    column->addLayout(bottom);

    // Laid over the canvas, placed by hand.
    m_empty->setParent(m_canvas);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_question->setParent(m_canvas);
    m_question->hide();
    // The empty text and the question are in no layout, so they have to be placed again when the
    // canvas is resized or laid out.
    m_canvas->installEventFilter(this);
}

bool ManageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvas && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeOverlays();
    return SettingsLookWindow::eventFilter(watched, event);
}

void ManageWindow::placeOverlays()
{
    // The select-all row is 36 high, so 48 from its top leaves a gap of 12 below its place.
    const int top = m_selectRow->geometry().top() + 48;
    // Leaves 24 on each side: a canvas 440 wide gives 392. The lower bound keeps a very narrow
    // canvas from giving a negative width.
    const int width = std::max(0, m_canvas->width() - 48);
    // The width has to be set before adjustSize(), because the height depends on where the text
    // wraps.
    m_empty->setTextWidth(width);
    m_empty->setFixedWidth(width);
    m_empty->adjustSize();
    m_empty->move(24, top);
    m_question->setGeometry(m_canvas->rect());
}

// Null when no button leads there, as for the shown pile once drawn. The pointer is good only
// until drawButtons() rebuilds the buttons.
DestinationButton* ManageWindow::destinationButton(const Location& to) const
{
    for (DestinationButton* button : m_destinationButtons) {
        if (button->destination() == to)
            return button;
    }
    return nullptr;
}

DocumentMaker& ManageWindow::documents()
{
    // Made at first use and then kept, so show() can ask the same maker whether a document is
    // still in progress.
    if (!m_documents) {
        DocumentMaker::Dialogs dialogs = m_documentSetup.dialogs
            ? *m_documentSetup.dialogs
            : DocumentDialogs::live(this, m_documentSetup.folders);
        // The reader captures a plain pointer, so the service has to live for as long as the maker
        // may read cards.
        PileService* piles = m_piles.get();
        m_documents = std::make_shared<DocumentMaker>(
            std::move(dialogs), m_documentSetup.folders,
            [piles](const QList<CardID>& ids, const Pile& pile) { return piles->read(ids, pile); },
            m_documentSetup.now);
    }
    return *m_documents;
}

void ManageWindow::open()
{
    // pilesChanged() ignores changes while the window is hidden, so the lists may be out of date
    // by now.
    reloadAll();
    draw();
    // Centred only the first time; later calls leave the window where the user put it.
    if (!m_placed) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        m_placed = true;
    }
    // Qualified because show(const Pile&) hides the base class's show() inside this class.
    QWidget::show();
    raise();
    activateWindow();
}

void ManageWindow::reloadAll()
{
    for (const Pile& pile : Pile::all())
        m_state.update(pile, m_piles->list(pile));
}

void ManageWindow::show(const Pile& pile)
{
    // While a document is being made the pile can't change. The sidebar has already taken the
    // click, so its selection is put back: with pile 1 shown, a click on row 2 returns to row 1.
    if (m_documents && m_documents->isBusy()) {
        qsizetype index = 0;
        for (qsizetype i = 0; i < qsizetype(Pile::all().size()); ++i) {
            if (Pile::all()[size_t(i)] == m_state.shown)
                index = i;
        }
        m_sidebar->selected = int(index);
        m_sidebar->selectRow(int(index));
        return;
    }
    m_state.show(pile);
    // The question counted ticks of the pile being left, which changing the pile has just cleared.
    m_question->hide();
    draw();
}

void ManageWindow::draw()
{
    QList<SidebarRow> rows;
    for (const Pile& pile : Pile::all()) {
        const auto found = m_state.piles.constFind(pile);
        // A pile not read yet counts as 0, whereas an unreadable one has no count at all, so that
        // it isn't taken for an empty one.
        std::optional<int> count = 0;
        if (found != m_state.piles.constEnd())
            count = found->unreadable ? std::nullopt : std::optional<int>(int(found->cards.size()));
        rows << SidebarRow {pileName(pile), count};
    }
    m_sidebar->update(rows);
    m_heading->setText(pileName(m_state.shown));

    const QList<PileCard> cards = m_state.shownCards();
    const std::optional<ManageList::SelectAll> all = m_state.selectAll();
    m_selectRow->setVisible(!cards.isEmpty());
    m_selectBox->setState(all.value_or(ManageList::SelectAll::none));
    m_selectRow->setAccessibleDescription(all == ManageList::SelectAll::all ? u"ticked"_s
            : all == ManageList::SelectAll::mixed                           ? u"partly ticked"_s
                                                                            : u"not ticked"_s);
    m_selectCount->setText(
        m_state.ticked.isEmpty() ? QString() : QString::number(m_state.ticked.size()) + u" selected"_s);

    // The state holds open previews of several piles, while the list takes bare card IDs, so only
    // those of the shown pile are passed on.
    QSet<CardID> open;
    for (const PileCard& card : cards) {
        if (m_state.open.contains({m_state.shown, card.id}))
            open.insert(card.id);
    }
    m_list->show(cards, m_state.ticked, open);

    const auto shownList = m_state.piles.constFind(m_state.shown);
    // Only a shelf gets the sentence about an unreadable folder; Current says that it has no cards
    // even when its list is marked unreadable.
    const bool unreadableShelf
        = !m_state.shown.isCurrent() && shownList != m_state.piles.constEnd() && shownList->unreadable;
    m_empty->setText(unreadableShelf ? u"Pinwick can't read the "_s + pileName(m_state.shown)
                + u" folder, so nothing moves into or out of it."_s
                                     : u"No cards in "_s + pileName(m_state.shown));
    m_empty->setVisible(cards.isEmpty());
    // The new text may wrap to a different height, so the label is measured again.
    placeOverlays();
    drawButtons();
}

void ManageWindow::drawButtons()
{
    const QList<Location> wanted = m_state.destinations();
    QList<Location> have;
    for (DestinationButton* button : std::as_const(m_destinationButtons))
        have << button->destination();
    // The destinations change only with the shown pile. Other draws keep the buttons, and with
    // them the keyboard focus.
    if (have != wanted) {
        for (DestinationButton* button : std::as_const(m_destinationButtons)) {
            m_buttons->removeWidget(button);
            button->hide();
            // Deferred so that a button still handling an event isn't destroyed under it; hiding
            // it takes it off the screen until then.
            button->deleteLater();
        }
        m_destinationButtons.clear();
        // Index 0 is the stretch from layOut(). With three destinations the buttons take 1 to 3
        // and the divider moves from 1 to 4.
        int at = 1;
        for (const Location& to : wanted) {
            auto* button = new DestinationButton(to);
            connect(button, &QAbstractButton::clicked, this, [this, to] { press(to); });
            m_buttons->insertWidget(at++, button, 0, Qt::AlignVCenter);
            m_destinationButtons << button;
        }
        orderTabs();
    }
    // Undo needs no ticks, so below it depends only on whether a move is under way.
    const bool any = !m_state.ticked.isEmpty() && !isMoving();
    for (DestinationButton* button : std::as_const(m_destinationButtons))
        button->setEnabled(any);
    m_makeDocument->setEnabled(any);
    m_undoLink->setEnabled(!isMoving());
}

void ManageWindow::orderTabs()
{
    // In the order they show: buttons made later would otherwise come after Make Document, which
    // shows to their right, and the sidebar, made last, after them all.
    QList<QWidget*> row {m_sidebar->table(), m_selectRow, m_list, m_undoLink};
    for (DestinationButton* button : std::as_const(m_destinationButtons))
        row << button;
    row << m_makeDocument;
    // Each call puts the second widget right after the first, so the pairs have to be linked from
    // front to back.
    for (qsizetype i = 1; i < row.size(); ++i)
        QWidget::setTabOrder(row[i - 1], row[i]);
}

void ManageWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window as Ctrl+W does; the question, when up, has taken it first.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier && !m_question->isVisible()) {
        event->accept();
        close();
        return;
    }
    SettingsLookWindow::keyPressEvent(event);
}

void ManageWindow::selectAll()
{
    // toggleAll() would clear a full selection, so Ctrl+A stops here when everything is ticked or
    // there is nothing to tick. With 2 of 5 ticked it goes on and ticks all 5.
    if (m_state.selectAll() == ManageList::SelectAll::all || !m_state.selectAll())
        return;
    m_state.toggleAll();
    draw();
}

void ManageWindow::undo()
{
    // A step ends only in a later callback, which stores the way back. A second step before that
    // would start from a shift that no longer matches where the cards are.
    if (!isMoving())
        m_history->undo();
}

void ManageWindow::redo()
{
    if (!isMoving())
        m_history->redo();
}

void ManageWindow::press(const Location& to)
{
    if (m_state.ticked.isEmpty() || isMoving())
        return;
    if (to.isTrash()) {
        placeOverlays();
        // Nothing moves yet. The cards are kept in list order until onAnswer takes them, and it
        // drops those no longer ticked by then.
        m_asked = m_state.tickedInOrder();
        m_question->ask(m_asked.size());
        return;
    }
    moveCards(m_state.tickedInOrder(), std::nullopt, to, std::nullopt);
}

// Without a source the cards come from the shown pile. The sentence in saying, if given, goes in
// front of the move's own, so both appear as one status.
void ManageWindow::moveCards(const QList<CardID>& ids, const std::optional<Pile>& from, const Location& to,
    const std::optional<QString>& saying)
{
    if (ids.isEmpty())
        return;
    // Raised before the request, so the buttons are off until the callback lowers it again. Each
    // request therefore needs exactly one callback, or the count never returns to zero.
    ++m_moving;
    drawButtons();
    const QPointer<ManageWindow> self(this);
    // The source is worked out now and not in the callback, because the user can switch to another
    // pile during the move.
    m_piles->shiftLater(ids, from.value_or(m_state.shown), to, [self, saying](const Shift& shift) {
        if (!self)
            return;
        --self->m_moving;
        self->record(shift);
        QStringList parts;
        if (saying)
            parts << *saying;
        if (const QString message = ManageCopy::message(shift); !message.isEmpty())
            parts << message;
        // Undo is offered on the same condition under which record() pushes a command, so the link
        // matches this move.
        self->say(parts.join(u' '), !shift.moved.isEmpty());

        QSet<CardID> stayed;
        for (const Shift::Stayed& card : shift.stayed)
            stayed.insert(card.id);
        // Cards that stayed keep their ticks, so the user can try them again: with 5 ticked and 2
        // refused, those 2 remain ticked.
        self->m_state.ticked.intersect(stayed);
        // Stricter than update(), which keeps an anchor as long as its card is listed; here it
        // must also still be ticked.
        if (self->m_state.anchor && !self->m_state.ticked.contains(*self->m_state.anchor))
            self->m_state.anchor.reset();
        self->reloadAll();
        self->draw();
    });
}

void ManageWindow::record(const Shift& shift)
{
    // A move that carried nothing would leave an undo step without effect.
    if (shift.moved.isEmpty())
        return;
    // The stack owns the command, calls its redo() at once and discards any moves undone before
    // it.
    m_history->push(new ManageMove(this, shift));
}

void ManageWindow::revert(const Shift& shift, std::function<void(const Shift&)> then)
{
    ++m_moving;
    drawButtons();
    const QPointer<ManageWindow> self(this);
    m_piles->undoLater(shift, [self, then = std::move(then)](const Shift& back) {
        // Runs before the window check because it only updates the shift shared with the command,
        // which needs no window.
        then(back);
        if (!self)
            return;
        --self->m_moving;
        // When every card came back there is no text, so say() hides the status row and its Undo
        // link.
        self->say(ManageCopy::undoMessage(back), false);
        // Unlike after moveCards(), no tick is kept, not even for cards that couldn't come back.
        self->m_state.ticked.clear();
        self->m_state.anchor.reset();
        self->reloadAll();
        self->draw();
    });
}

// Without text the row is hidden and nothing is spoken. Otherwise the text is shown and also
// announced, through the callback given to the constructor or, without one, through Announcer.
void ManageWindow::say(const std::optional<QString>& text, bool undoable)
{
    m_status->setText(text.value_or(QString()));
    m_undoLink->setVisible(undoable);
    m_statusRow->setVisible(text.has_value());
    if (!text)
        return;
    if (m_speak)
        m_speak(*text);
    else
        Announcer::post(*text);
}

void ManageWindow::pilesChanged(PileChange change)
{
    // A move reloads every pile when it ends.
    if (!isVisible() || isMoving())
        return;
    // Read before the inserts below: a set that already has piles in it means a timer is waiting.
    // A desk change and a shelf change in one turn of the event loop thus lead to one refresh of
    // three piles.
    const bool pending = !m_stale.isEmpty();
    if (change == PileChange::desk)
        m_stale.insert(Pile::current());
    else
        m_stale << Pile::shelf(Shelf::backlog) << Pile::shelf(Shelf::archive);
    if (pending)
        return;
    const QPointer<ManageWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Emptied before the refresh, so a change arriving during it starts a new timer.
        const QSet<Pile> piles = std::exchange(self->m_stale, {});
        self->refresh(piles);
    });
}

void ManageWindow::refresh(const QSet<Pile>& piles)
{
    for (const Pile& pile : Pile::all()) {
        if (piles.contains(pile))
            m_state.update(pile, m_piles->list(pile));
    }
    // Drawn once after all the updates, not once for each pile.
    draw();
}

void ManageWindow::makeDocumentPressed()
{
    if (m_state.ticked.isEmpty() || m_question->isVisible() || isMoving())
        return;
    const QPointer<ManageWindow> self(this);
    // The cards go in list order along with their pile, which comes back as the source in
    // finishDocument().
    documents().begin(m_state.tickedCards(), m_state.shown, [self](const DocumentOutcome& outcome) {
        if (!self)
            return;
        switch (outcome.which) {
        case DocumentOutcome::Case::saved:
            self->finishDocument(outcome.document);
            break;
        case DocumentOutcome::Case::failed:
            self->say(ManageCopy::couldNotSave(outcome.failure), false);
            break;
        // The status keeps whatever it said before.
        case DocumentOutcome::Case::cancelled:
            break;
        }
    });
}

void ManageWindow::finishDocument(const SavedDocument& saved)
{
    const QString text = ManageCopy::saved(QFileInfo(saved.file).fileName(), saved.leftOut);
    // The saved sentence waits for the move to end, giving for example "Saved “Notes.docx”. 3
    // cards moved to Archive." with Undo for the move. The source is passed explicitly because it
    // is the document's own pile, whichever one is shown.
    if (!saved.toArchive.isEmpty())
        moveCards(saved.toArchive, saved.source, Location::pile(Pile::shelf(Shelf::archive)), text);
    else
        say(text, false);
}

} // namespace pinwick
