#pragma once

#include "documents/DocumentFormat.h"
#include "manage/DocumentDraft.h"
#include "manage/DocumentFailure.h"
#include "manage/DocumentFolders.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pinwick {

// What the save dialog is asked: the suggested name without extension, the
// folder it opens in, and the formats offered, the first preselected.
struct SaveRequest {
    QString name;
    QString folder;
    QList<DocumentFormat> formats;
    friend bool operator==(const SaveRequest&, const SaveRequest&) = default;
};

// Where to write and in which format.
struct SaveChoice {
    QString path;
    DocumentFormat format = DocumentFormat::word;

    // A name whose extension names a format keeps it, whatever the format list
    // says; otherwise the chosen format (Word without one) adds its extension.
    static SaveChoice fromDialog(const QString& path, std::optional<DocumentFormat> chosen);

    friend bool operator==(const SaveChoice&, const SaveChoice&) = default;
};

struct SavedDocument {
    QString file;
    Pile source = Pile::current();
    QList<CardID> toArchive; // empty unless the draft asked for archiving
    qsizetype leftOut = 0; // drafted cards that were gone at the write
    friend bool operator==(const SavedDocument&, const SavedDocument&) = default;
};

struct DocumentOutcome {
    enum class Case { saved, failed, cancelled };
    Case which = Case::cancelled;
    SavedDocument document; // saved
    DocumentFailure failure; // failed

    static DocumentOutcome saved(SavedDocument d) { return {Case::saved, std::move(d), {}}; }
    static DocumentOutcome failed(DocumentFailure f) { return {Case::failed, {}, std::move(f)}; }
    static DocumentOutcome cancelled() { return {}; }
    friend bool operator==(const DocumentOutcome& a, const DocumentOutcome& b)
    {
        return a.which == b.which && (a.which != Case::saved || a.document == b.document)
            && (a.which != Case::failed || a.failure == b.failure);
    }
};

// The reason a failed write gives the user, from its errno.
DocumentFailure::WriteReason writeReason(int errnoCode);

// Runs Make Document from the button press to the written file: the order
// sheet, the save dialog, a fresh read of the cards, the build and the one
// write. Dialogs, reader and clock are given to it. One operation at a time.
class DocumentMaker : public std::enable_shared_from_this<DocumentMaker> {
public:
    using OrderReply = std::function<void(std::optional<DocumentDraft>)>;
    using SaveReply = std::function<void(std::optional<SaveChoice>)>;
    // Each dialog answers later, once; a second answer is dropped.
    struct Dialogs {
        std::function<void(const DocumentDraft&, OrderReply)> order;
        std::function<void(const SaveRequest&, SaveReply)> destination;
    };
    using Read = std::function<QList<PileCard>(const QList<CardID>&, const Pile&)>;
    using Now = std::function<QDateTime()>;
    using Finish = std::function<void(const DocumentOutcome&)>;

    DocumentMaker(Dialogs dialogs, std::shared_ptr<DocumentFolders> folders, Read read, Now now);

    // Nothing when busy or without cards. finish runs once, after the maker
    // is idle again, unless the maker is gone by then.
    void begin(const QList<PileCard>& cards, const Pile& from, Finish finish);
    bool isBusy() const { return m_stage != Stage::idle; }

private:
    enum class Stage { idle, ordering, saving };

    void choose(const DocumentDraft& draft, Finish finish);
    void write(const DocumentDraft& draft, const SaveChoice& choice, Finish finish);
    void end(const Finish& finish, const DocumentOutcome& outcome);

    Dialogs m_dialogs;
    std::shared_ptr<DocumentFolders> m_folders;
    Read m_read;
    Now m_now;
    Stage m_stage = Stage::idle;
};

// What the Manage Cards window builds its document maker from; without
// dialogs it uses the live ones.
struct DocumentSetup {
    std::shared_ptr<DocumentFolders> folders;
    std::optional<DocumentMaker::Dialogs> dialogs;
    DocumentMaker::Now now = [] { return QDateTime::currentDateTime(); };
};

} // namespace pinwick
