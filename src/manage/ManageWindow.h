#pragma once

#include "look/SettingsLookWindow.h"
#include "manage/DocumentMaker.h"
#include "manage/ManageList.h"
#include "manage/PileService.h"
#include "platform/Announcer.h"

#include <QList>
#include <QSet>

#include <memory>
#include <optional>

class QHBoxLayout;
class QUndoStack;

namespace pinwick {

class CardList;
class DeleteQuestion;
class DestinationButton;
class SettingsButton;
class SettingsSidebar;
class SettingsText;
class TickBox;

// The Manage Cards window: the three piles in a sidebar, the shown pile's cards
// with ticks, buttons that move the ticked cards to another pile or the Trash,
// undo and redo of those moves, and Make Document. It never touches card files:
// everything goes through the pile service. Made once and kept; closing hides it.
class ManageWindow : public SettingsLookWindow {
    Q_OBJECT
public:
    // announce: where status texts are spoken; none posts them as announcements.
    ManageWindow(std::unique_ptr<PileService> piles, Announce announce, DocumentSetup documents,
        QWidget* parent = nullptr);
    ~ManageWindow() override;

    // Reloads every pile, redraws, and brings the window forward (centred the first time).
    void open();

    // Ctrl+A: ticks every shown card; never unticks.
    void selectAll();
    // Undo and redo of moves, also through Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y.
    void undo();
    void redo();
    // A move or an undo is under way (a large one takes several turns of the
    // event loop); no other starts meanwhile.
    bool isMoving() const { return m_moving > 0; }

    const ManageList& state() const { return m_state; }
    SettingsSidebar* sidebar() const { return m_sidebar; }
    SettingsText* heading() const { return m_heading; }
    QWidget* selectRow() const { return m_selectRow; }
    TickBox* selectBox() const { return m_selectBox; }
    SettingsText* selectCount() const { return m_selectCount; }
    CardList* list() const { return m_list; }
    SettingsText* emptyText() const { return m_empty; }
    QWidget* statusRow() const { return m_statusRow; }
    SettingsText* status() const { return m_status; }
    SettingsButton* undoLink() const { return m_undoLink; }
    DeleteQuestion* question() const { return m_question; }
    SettingsButton* makeDocumentButton() const { return m_makeDocument; }
    QList<DestinationButton*> destinationButtons() const { return m_destinationButtons; }
    DestinationButton* destinationButton(const Location& to) const;
    QUndoStack* history() const { return m_history; }
    // Made on first use.
    DocumentMaker& documents();

private:
    friend class ManageMove;

    void layOut();
    void show(const Pile& pile);
    using QWidget::show;
    void draw();
    void drawButtons();
    void reloadAll();
    void press(const Location& to);
    void moveCards(const QList<CardID>& ids, const std::optional<Pile>& from, const Location& to,
        const std::optional<QString>& saying);
    void pilesChanged(PileChange change);
    void refresh(const QSet<Pile>& piles);
    void record(const Shift& shift);
    // Carries a shift back; `then` gets the shift of that move back.
    void revert(const Shift& shift, std::function<void(const Shift&)> then);
    void say(const std::optional<QString>& text, bool undoable);
    void makeDocumentPressed();
    void finishDocument(const SavedDocument& saved);
    void placeOverlays();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab walks the bottom row's buttons left to right, as they show.
    void orderTabs();

    std::unique_ptr<PileService> m_piles;
    Announce m_speak;
    ManageList m_state;
    QUndoStack* m_history;
    SettingsSidebar* m_sidebar;
    QWidget* m_canvas;
    SettingsText* m_heading;
    QWidget* m_selectRow;
    TickBox* m_selectBox;
    SettingsText* m_selectCount;
    CardList* m_list;
    SettingsText* m_empty;
    SettingsText* m_status;
    SettingsButton* m_undoLink;
    QWidget* m_statusRow;
    QHBoxLayout* m_buttons;
    QList<DestinationButton*> m_destinationButtons;
    DeleteQuestion* m_question;
    // The cards the question counted; Delete moves no other.
    QList<CardID> m_asked;
    SettingsButton* m_makeDocument;
    DocumentSetup m_documentSetup;
    std::shared_ptr<DocumentMaker> m_documents;
    QSet<Pile> m_stale;
    bool m_placed = false;
    int m_moving = 0;
};

} // namespace pinwick
