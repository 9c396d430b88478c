#pragma once

#include "look/SettingsLookWindow.h"
#include "manage/DocumentDraft.h"
#include "platform/Announcer.h"

#include <functional>
#include <optional>

namespace pinwick {

class ArrangerTable;
class SettingsButton;
class SettingsTextField;

// The first dialog of Make Document, modal to the Manage Cards window: the
// title, the cards' order (dragged by the grip, or Alt+Up and Alt+Down), and
// whether the cards go to the Archive afterwards. It edits the draft in memory
// and tells onEnd once how it ended.
class MakeDocumentSheet : public SettingsLookWindow {
    Q_OBJECT
public:
    static constexpr int rowHeight = 24;
    static constexpr int listWidth = 408;

    struct Ending {
        std::optional<DocumentDraft> confirmed; // none: cancelled
        friend bool operator==(const Ending&, const Ending&) = default;
    };

    // announce: none posts announcements for assistive technology.
    explicit MakeDocumentSheet(
        const DocumentDraft& draft, Announce announce = nullptr, QWidget* parent = nullptr);
    ~MakeDocumentSheet() override;

    std::function<void(const Ending&)> onEnd = [](const Ending&) {};

    void confirm();
    void cancel();

    const DocumentDraft& draft() const { return m_draft; }
    SettingsTextField* titleField() const { return m_titleField; }
    ArrangerTable* table() const { return m_table; }
    SettingsButton* archiveBox() const { return m_archiveBox; }
    SettingsButton* cancelButton() const { return m_cancelButton; }
    SettingsButton* saveButton() const { return m_saveButton; }
    std::optional<CardID> selectedID() const { return m_selectedID; }

    // "Untitled" for a blank title.
    static QString rowTitle(const PileCard& card);
    // The list's height for that many cards: one row at least, six at most.
    static int listHeight(qsizetype cards);

    // Selects the card's row (none clears the selection).
    void select(const std::optional<CardID>& id);
    // Moves the card to the index and says where it went.
    void moveCard(const CardID& id, qsizetype to);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Model;
    class Delegate;

    void step(bool up);
    void announce(const QString& text);
    void end(const Ending& ending);
    qsizetype indexOf(const std::optional<CardID>& id) const;

    DocumentDraft m_draft;
    Announce m_speak;
    SettingsTextField* m_titleField;
    ArrangerTable* m_table;
    Model* m_model;
    SettingsButton* m_archiveBox;
    SettingsButton* m_cancelButton;
    SettingsButton* m_saveButton;
    bool m_ended = false;
    std::optional<CardID> m_selectedID;
    std::optional<CardID> m_dragging;
};

} // namespace pinwick
