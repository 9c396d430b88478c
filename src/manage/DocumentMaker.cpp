/*
 * Carries a draft through a chain of callbacks: begin asks for the order, choose for the
 * destination, and write reads the cards again, builds the document and writes it. A cancelled
 * dialog or a failed write breaks off through end, which alone sets the stage back to idle. The
 * draft and the finish callback travel inside the lambdas, not in members. Those lambdas hold the
 * maker weakly, so an answer that comes after its destruction is dropped.
 */
#include "manage/DocumentMaker.h"

#include "documents/Document.h"
#include "documents/DocumentTitle.h"
#include "fs/AtomicWrite.h"
#include "store/CardFileName.h"

#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// The title the document and the file name take: the typed one unless it is blank.
QString usedTitle(const DocumentDraft& draft)
{
    // choose and write both go through here, so the suggested file name and the document's title
    // start from the same text.
    return Document::heading(draft.title).isEmpty() ? draft.defaultTitle : draft.title;
}

// A reply that runs at most once.
template <typename T> std::function<void(T)> once(std::function<void(T)> body)
{
    // The flag is shared because a std::function can be copied: an answer through one copy
    // silences the others. It is set before the body runs, so a repeated answer from inside the
    // body is dropped too.
    auto done = std::make_shared<bool>(false);
    return [done, body = std::move(body)](T value) {
        if (*done)
            return;
        *done = true;
        body(std::move(value));
    };
}

} // namespace

SaveChoice SaveChoice::fromDialog(const QString& path, std::optional<DocumentFormat> chosen)
{
    if (const auto named = DocumentFormats::fromFileExtension(QFileInfo(path).suffix()))
        return {path, *named};
    // A suffix that names no format stays in the name: "plan v2.0" with Word chosen becomes "plan
    // v2.0.docx".
    const DocumentFormat format = chosen.value_or(DocumentFormat::word);
    return {path + (format == DocumentFormat::markdown ? u".md"_s : u".docx"_s), format};
}

DocumentFailure::WriteReason writeReason(int errnoCode)
{
    switch (errnoCode) {
    case EACCES:
    case EPERM:
    case EROFS:
        return DocumentFailure::WriteReason::notAllowed;
    case ENOSPC:
    case EDQUOT:
        return DocumentFailure::WriteReason::noRoom;
    case ENOENT:
        return DocumentFailure::WriteReason::folderGone;
    // EFBIG ends here too, including the one write uses for a document without bytes.
    default:
        return DocumentFailure::WriteReason::other;
    }
}

DocumentMaker::DocumentMaker(Dialogs dialogs, std::shared_ptr<DocumentFolders> folders, Read read, Now now)
    : m_dialogs(std::move(dialogs))
    , m_folders(std::move(folders))
    , m_read(std::move(read))
    , m_now(std::move(now))
{ }

void DocumentMaker::begin(const QList<PileCard>& cards, const Pile& from, Finish finish)
{
    if (isBusy() || cards.isEmpty())
        return;
    m_stage = Stage::ordering;
    DocumentDraft draft;
    draft.source = from;
    draft.cards = cards;
    draft.defaultTitle = DocumentTitle::standard(m_now(), QTimeZone::systemTimeZone());
    draft.title = draft.defaultTitle;
    draft.archives = false;
    // Works only while a shared_ptr owns the maker; otherwise the pointer is empty and the answers
    // are lost.
    std::weak_ptr<DocumentMaker> weak = weak_from_this();
    m_dialogs.order(
        draft, once<std::optional<DocumentDraft>>([weak, finish](std::optional<DocumentDraft> ordered) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!ordered)
                return self->end(finish, DocumentOutcome::cancelled());
            self->m_stage = Stage::saving;
            self->choose(*ordered, finish);
        }));
}

void DocumentMaker::choose(const DocumentDraft& draft, Finish finish)
{
    const SaveRequest request {CardFileName::title(usedTitle(draft)), m_folders->start(),
        {DocumentFormat::word, DocumentFormat::markdown}};
    std::weak_ptr<DocumentMaker> weak = weak_from_this();
    m_dialogs.destination(
        request, once<std::optional<SaveChoice>>([weak, draft, finish](std::optional<SaveChoice> choice) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!choice)
                return self->end(finish, DocumentOutcome::cancelled());
            self->write(draft, *choice, finish);
        }));
}

void DocumentMaker::write(const DocumentDraft& draft, const SaveChoice& choice, Finish finish)
{
    // Cards can change while the dialogs are open, so their text comes from this read; the draft
    // supplies the identities, the title and the archive flag.
    const QList<PileCard> cards = m_read(draft.ids(), draft.source);
    QList<Note> notes;
    for (const PileCard& card : cards)
        notes << card.note;
    const Document document(usedTitle(draft), notes);
    // Leaves before the write, so a file already at the path keeps its contents.
    if (document.sections.isEmpty())
        return end(finish, DocumentOutcome::failed(DocumentFailure::nothingToSave()));

    const QString name = QFileInfo(choice.path).fileName();
    const std::optional<QByteArray> bytes = DocumentFormats::data(choice.format, document);
    // Only a Word package past ZIP's size limit has no bytes.
    const FsStatus status = bytes ? writeAtomically(choice.path, *bytes) : FsStatus::failure(EFBIG);
    if (!status.ok()) {
        qWarning("Pinwick: %s", qUtf8Printable(u"Writing a document failed: "_s + status.description()));
        return end(finish,
            DocumentOutcome::failed(DocumentFailure::couldNotWrite(name, writeReason(status.code()))));
    }
    // Reached only after a successful write, so a folder that failed isn't remembered.
    m_folders->remember(choice.path);
    SavedDocument saved;
    saved.file = choice.path;
    saved.source = draft.source;
    if (draft.archives) {
        // Goes through the cards just read, not the drafted ones, so a vanished card isn't listed
        // for the Archive.
        for (const PileCard& card : cards)
            saved.toArchive << card.id;
    }
    // Five cards drafted and three read back give 2.
    saved.leftOut = draft.cards.size() - cards.size();
    end(finish, DocumentOutcome::saved(saved));
}

void DocumentMaker::end(const Finish& finish, const DocumentOutcome& outcome)
{
    // Idle comes first so that finish may call begin straight away; in the other order begin would
    // find the maker busy and return.
    m_stage = Stage::idle;
    if (finish)
        finish(outcome);
}

} // namespace pinwick
