#include "desk/DeskController.h"
#include "desk/KeyCard.h"

#include "store/CardFiles.h"
#include "store/FolderWatch.h"
#include "store/Rescue.h"

#include <QDir>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace pinwick {

namespace {

constexpr std::chrono::milliseconds saveDelay {1000};
// Typing that never pauses for a second is still saved this soon after its
// first unsaved change.
constexpr std::chrono::milliseconds longestSaveDelay {2000};
// While saves keep failing, a dismissed alert about it comes again this long after.
constexpr std::chrono::minutes saveRemindAfter {5};

AlertSpec alertOf(AlertSpec::Style style, const QString& message, const QString& informative,
    const QStringList& buttons = {}, std::optional<int> cancel = std::nullopt)
{
    AlertSpec alert;
    alert.style = style;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = buttons;
    alert.cancel = cancel;
    return alert;
}

// The file beside the cards that keeps where they sit.
QString arrangementFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(".cards.json"));
}

// A size in the binary units of the card file limit (2 MiB), rounded up to a tenth: a file just over
// the limit never reads as the limit itself.
QString sizeText(qint64 bytes)
{
    constexpr qint64 mega = 1024 * 1024;
    const bool giga = bytes >= 1024 * mega;
    const qint64 unit = giga ? 1024 * mega : mega;
    const qint64 tenths = (bytes / unit) * 10 + ((bytes % unit) * 10 + unit - 1) / unit;
    QString number = QString::number(tenths / 10);
    if (tenths % 10 != 0)
        number += u'.' + QString::number(tenths % 10);
    return number + (giga ? QStringLiteral(" GiB") : QStringLiteral(" MiB"));
}

// A file whose reported size fits but whose reads went on past the limit (a file under /proc).
QString sizeOf(const Library::TooLarge& file)
{
    return file.size > cardfiles::largestCardFile
        ? sizeText(file.size)
        : QStringLiteral("more than ") + sizeText(cardfiles::largestCardFile);
}

// A file name as a notice shows it: another program chose it, so line breaks and control
// characters are not passed on, and a long one is shortened in the middle to keep the notice narrow.
QString shownName(const QString& fileName, qsizetype longest = 40)
{
    QString name;
    name.reserve(fileName.size());
    for (const QChar ch : fileName) {
        const bool control = ch.category() == QChar::Other_Control || ch == QChar::LineSeparator
            || ch == QChar::ParagraphSeparator;
        name += control ? QChar::ReplacementCharacter : ch;
    }
    if (name.size() > longest) {
        QString head = name.left(longest / 2);
        QString tail = name.right(longest / 2);
        if (head.back().isHighSurrogate())
            head.chop(1);
        if (tail.front().isLowSurrogate())
            tail.remove(0, 1);
        name = head + QChar(0x2026) + tail;
    }
    return QChar(0x201C) + name + QChar(0x201D);
}

// A name that looks like markup would turn the whole text into it.
QString asPlainText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}

} // namespace

void DeskController::scheduleSave()
{
    if (!m_saveTimer || !m_saveCapTimer)
        return;
    QPointer<DeskController> self(this);
    const auto save = [self] {
        if (!self)
            return;
        self->cancelPendingSave();
        self->saveNow(false);
    };
    m_saveTimer->start(saveDelay, save);
    if (!m_saveCapTimer->isActive())
        m_saveCapTimer->start(longestSaveDelay, save);
}

QSet<CardID> DeskController::beingTyped() const
{
    if (!m_typedCard || m_typedAt.msecsTo(m_services.now()) >= saveDelay.count())
        return {};
    return {*m_typedCard};
}

void DeskController::cancelPendingSave()
{
    if (m_saveTimer)
        m_saveTimer->stop();
    if (m_saveCapTimer)
        m_saveCapTimer->stop();
}

bool DeskController::savePending() const
{
    return (m_saveTimer && m_saveTimer->isActive()) || (m_saveCapTimer && m_saveCapTimer->isActive());
}

void DeskController::tellSaveFails(bool later)
{
    if (!later)
        return showSaveNotice();
    // After the current work, so that a reply is not held up by the alert.
    QPointer<DeskController> self(this);
    m_services.later([self] {
        if (self && self->m_saveFailing)
            self->showSaveNotice();
    });
}

void DeskController::showSaveNotice()
{
    m_saveNoticeGone.reset();
    const AlertSpec alert = saveFailureAlert();
    if (m_saveNotice && m_saveNotice->isOpen() && m_saveNoticeShows == alert)
        return;
    // An open notice that no longer says what fails gives way to one that does.
    m_saveNotice.reset();
    m_saveNoticeShows = alert;
    m_saveNoticeSaidCardsSaved = m_library->onlyArrangementUnsaved();
    m_saveNotice = m_services.notify(alert);
}

AlertSpec DeskController::saveFailureAlert() const
{
    const QString folder = m_library->folder();
    // The cause the save met, when it is one the user can mend; permissions are the usual one.
    QString cause;
    QString mend;
    switch (m_library->saveFailureCode()) {
    case ENOSPC:
    case EDQUOT:
        cause = QStringLiteral(": the disk is full");
        mend = QStringLiteral(" Free some space and Pinwick saves them.");
        break;
    case ENOTDIR:
        cause = QStringLiteral(": a file has taken the folder's name");
        mend = QStringLiteral(" Move that file away and Pinwick saves them in the folder again.");
        break;
    case EROFS:
        cause = QStringLiteral(": its disk is read-only");
        break;
    case 0:
    case EACCES:
    case EPERM:
        mend = documentsHint(folder, m_services.documentsFolder);
        break;
    default:
        break;
    }
    // Only the arrangement file failed (a folder in its place): the notes themselves are saved.
    if (m_library->onlyArrangementUnsaved())
        return alertOf(AlertSpec::Style::warning, QStringLiteral("Pinwick can't save where cards sit"),
            QStringLiteral("Every card is saved, but Pinwick couldn't write ") + arrangementFile(folder)
                + cause + QStringLiteral(". Where cards sit stays in memory until a save succeeds.")
                + (cause.isEmpty() ? mend : QString()));
    return alertOf(AlertSpec::Style::warning, QStringLiteral("Pinwick can't save your notes"),
        QStringLiteral("Pinwick couldn't write to ") + folder + cause
            + QStringLiteral(". Your cards stay in memory until a save succeeds.") + mend);
}

void DeskController::takeInStoreNews()
{
    const Library::OutsideNews news = m_library->takeNews();
    for (const auto& [from, to] : news.renamed) {
        // The card's text now lives in a file of its own: the card follows it.
        const Card* card = m_desk.card(from);
        if (!card)
            continue;
        std::optional<Place> place;
        for (const PoppedCard& popped : m_desk.popped()) {
            if (popped.card.id == from)
                place = popped.place;
        }
        DeskCardWindow* window = cardWindow(from);
        const bool key = window && window->isKey();
        // Typing goes on where it was, in the new window, with no key lost on the way.
        const std::optional<EditorRange> caret = key ? window->editorSelection() : std::nullopt;
        if (key)
            window->handOverKeys();
        const ReturningCard moved {to, card->note, card->color, place};
        send(commands::Delete {from});
        send(commands::Restore {{moved}, true});
        if (DeskCardWindow* now = key ? cardWindow(to) : nullptr) {
            makeKey(*now);
            now->focusEditor(caret);
            m_keyCard->movedTo(now->widget());
        }
    }
    for (const CardID& id : news.left)
        send(commands::Delete {id});
    // A kept copy that took the other desk's later text; showing it is no typing.
    const auto typed = std::pair(m_typedCard, m_typedAt);
    for (const auto& [id, note] : news.followed) {
        if (m_desk.card(id))
            send(commands::Edit {id, note});
    }
    std::tie(m_typedCard, m_typedAt) = typed;
    // Outside versions met by unsaved text: both are kept, theirs on top of the stack.
    if (!news.kept.isEmpty())
        send(commands::Restore {news.kept, true});
    tellTooLarge(news.tooLarge);
    tellReplacedLinks(news.replacedLinks);
}

void DeskController::tellReplacedLinks(const QList<Library::ReplacedLink>& links)
{
    if (links.isEmpty())
        return;
    // One notice, as for files too large: an open one names its links again with the new ones.
    if (!m_linkNotice || !m_linkNotice->isOpen())
        m_linksNamed.clear();
    m_linksNamed.append(links);
    m_linkNotice.reset();
    m_linkNotice = m_services.notify(replacedLinksAlert(m_linksNamed));
}

AlertSpec DeskController::replacedLinksAlert(const QList<Library::ReplacedLink>& links)
{
    // A path is longer than a file name, and it is what the user looks for.
    constexpr qsizetype longestTarget = 80;
    const auto linkTo = [](const Library::ReplacedLink& link) {
        return link.target.isEmpty() ? QString()
                                     : QStringLiteral(" to ") + shownName(link.target, longestTarget);
    };
    QString text;
    if (links.size() == 1) {
        const Library::ReplacedLink& link = links.first();
        text = shownName(link.fileName) + QStringLiteral(" was a link") + linkTo(link)
            + QStringLiteral(
                ". The card now lives in a file of its own under that name, and the linked file is "
                "unchanged: it no longer gets the card's edits.");
    } else {
        constexpr qsizetype named = 3;
        QStringList parts;
        for (qsizetype i = 0; i < std::min(named, links.size()); ++i) {
            const QString to = linkTo(links[i]);
            parts.append(shownName(links[i].fileName)
                + (to.isEmpty() ? QString() : QStringLiteral(" (a link") + to + u')'));
        }
        const QString last = links.size() > named
            ? QString::number(links.size() - named) + QStringLiteral(" more card files")
            : parts.takeLast();
        text = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last
            + QStringLiteral(" were links. Their cards now live in files of their own under those names, and "
                             "the linked files are unchanged: they no longer get the cards' edits.");
    }
    text = asPlainText(text);
    return alertOf(AlertSpec::Style::informational,
        links.size() == 1 ? QStringLiteral("A card file was a link")
                          : QStringLiteral("Some card files were links"),
        text);
}

void DeskController::tellTooLarge(const QList<Library::TooLarge>& files)
{
    if (files.isEmpty())
        return;
    // One notice, not a pile of them: a notice still open names its files again with the new ones.
    if (!m_tooLargeNotice || !m_tooLargeNotice->isOpen())
        m_tooLargeNamed.clear();
    QList<Library::TooLarge> added = files;
    std::sort(added.begin(), added.end(),
        [](const Library::TooLarge& a, const Library::TooLarge& b) { return a.fileName < b.fileName; });
    m_tooLargeNamed.append(added);
    m_tooLargeNotice.reset();
    m_tooLargeNotice = m_services.notify(tooLargeAlert(m_tooLargeNamed));
}

AlertSpec DeskController::tooLargeAlert(const QList<Library::TooLarge>& files)
{
    const QString limit = QStringLiteral("; Pinwick edits card files up to ")
        + sizeText(cardfiles::largestCardFile) + QStringLiteral(".");
    QString text;
    if (files.size() == 1) {
        const Library::TooLarge& file = files.first();
        text = shownName(file.fileName) + (file.card ? QStringLiteral(" grew to ") : QStringLiteral(" is "))
            + sizeOf(file) + limit + QStringLiteral(" It stays as it is in the notes folder")
            + (file.card ? QStringLiteral(", and its card's text is now kept in a file of its own.")
                         : QStringLiteral("."));
    } else {
        constexpr qsizetype named = 3;
        QStringList parts;
        for (qsizetype i = 0; i < std::min(named, files.size()); ++i)
            parts.append(shownName(files[i].fileName) + QStringLiteral(" (") + sizeOf(files[i]) + u')');
        const QString last = files.size() > named
            ? QString::number(files.size() - named) + QStringLiteral(" more files")
            : parts.takeLast();
        text = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last
            + QStringLiteral(" are too large") + limit
            + QStringLiteral(" They stay as they are in the notes folder.");
        const auto cards = std::count_if(
            files.begin(), files.end(), [](const Library::TooLarge& file) { return file.card.has_value(); });
        if (cards == 1)
            text += QStringLiteral(
                " The card that was in one of them now keeps its text in a file of its own.");
        else if (cards > 1)
            text += QStringLiteral(" The cards that were in ") + QString::number(cards)
                + QStringLiteral(" of them now keep their text in files of their own.");
    }
    text = asPlainText(text);
    return alertOf(AlertSpec::Style::informational,
        files.size() == 1 ? QStringLiteral("A file is too large for a card")
                          : QStringLiteral("Some files are too large for cards"),
        text);
}

void DeskController::scheduleRetry()
{
    // A failed save is tried again after a growing pause, or at the next real change.
    constexpr std::chrono::milliseconds first {1000};
    constexpr std::chrono::milliseconds longest {30000};
    m_retryDelay = m_retryDelay.count() == 0 ? first : std::min(m_retryDelay * 2, longest);
    if (!m_retryTimer)
        return;
    QPointer<DeskController> self(this);
    m_retryTimer->start(m_retryDelay, [self] {
        if (self)
            self->saveNow(false);
    });
}

void DeskController::outsideChangeReported()
{
    // A move of Manage Cards under way changes the folder itself: looked at when it ends.
    if (isMoving()) {
        m_outsideWaiting = std::max(m_outsideWaiting, OutsideWaiting::check);
        return;
    }
    // Our own writes are no news: only a folder that differs from what the
    // store wrote and read is taken in, so that typing keeps its save rhythm.
    if (m_library->changedOutside()) {
        takeInOutsideChanges();
        return;
    }
    if (onPilesChange)
        onPilesChange(PileChange::folder);
}

bool DeskController::saveNow(bool alertLater)
{
    // Everything changed so far goes now: the cap starts again with the next change.
    if (m_saveCapTimer)
        m_saveCapTimer->stop();
    if (m_retryTimer)
        m_retryTimer->stop();
    const QSet<CardID> typing = beingTyped();
    m_library->setBeingTyped(typing);
    const bool ok = m_library->save(m_desk);
    takeInStoreNews();
    // A card kept while typed in is looked at again once the typing pauses.
    if (!typing.isEmpty() && !(m_saveTimer && m_saveTimer->isActive()))
        scheduleSave();
    if (ok)
        m_retryDelay = {};
    else
        scheduleRetry();
    if (ok && !m_rescued.isEmpty()) {
        // What an earlier end kept is in the notes folder now.
        Rescue(m_library->folder(), m_library->files()).release(std::exchange(m_rescued, {}));
    }
    if (ok) {
        m_saveFailing = false;
        // Saving works again: the alert about it goes by itself.
        m_saveNotice.reset();
        m_saveNoticeGone.reset();
    } else if (!m_saveFailing) {
        m_saveFailing = true;
        tellSaveFails(alertLater);
    } else if (m_saveNotice && m_saveNotice->isOpen()) {
        // Still shown: it says what fails now (a card's save after only the arrangement's, say).
        if (m_saveNoticeShows != saveFailureAlert())
            tellSaveFails(alertLater);
    } else if (m_saveNoticeSaidCardsSaved && !m_library->onlyArrangementUnsaved()) {
        // The notice dismissed said every card is saved: that a card's save fails is news.
        tellSaveFails(alertLater);
    } else {
        // Dismissed while saves still fail: the user is told again after a while, never at every try.
        const QDateTime now = m_services.now();
        if (!m_saveNoticeGone)
            m_saveNoticeGone = now;
        else if (m_saveNoticeGone->msecsTo(now) >= std::chrono::milliseconds(saveRemindAfter).count())
            tellSaveFails(alertLater);
    }
    warnIfLayoutIsLocked();
    return ok;
}

bool DeskController::shouldQuit()
{
    // A word still being composed would otherwise be lost with the process.
    commitComposition();
    finishMoves();
    cancelPendingSave();
    // Typing is over: a card whose file went to a shelf goes after it now.
    m_typedCard.reset();
    if (saveNow(false))
        return true;
    const AlertSpec alert = alertOf(AlertSpec::Style::warning, QStringLiteral("Quit without saving?"),
        m_library->onlyArrangementUnsaved()
            ? QStringLiteral("Every card is saved, but Pinwick still can't write ")
                + arrangementFile(m_library->folder())
                + QStringLiteral(". Quitting now loses where cards sit since the last save that succeeded.")
            : QStringLiteral("Pinwick still can't write to ") + m_library->folder()
                + QStringLiteral(". Quitting now loses every ")
                + QStringLiteral("change since the last save that succeeded."),
        {QStringLiteral("Cancel"), QStringLiteral("Quit Anyway")}, 0);
    return m_services.present(alert) == 1;
}

std::optional<QString> DeskController::saveAtEnd()
{
    // As a quit from the menu: a word still being composed belongs to the text that is saved, a move
    // under way ends first, and typing is over.
    commitComposition();
    finishMoves();
    cancelPendingSave();
    m_typedCard.reset();
    if (saveNow(true))
        return std::nullopt;
    QList<Rescue::Card> unsaved;
    const auto take = [&](const Card& card) {
        if (m_library->holds(card.id, card.note))
            return;
        Rescue::Card kept {card.id, card.note, card.color, std::nullopt};
        if (const std::optional<Note> saved = m_library->savedNote(card.id))
            kept.saved = saved->markdown();
        unsaved.append(std::move(kept));
    };
    for (const PoppedCard& popped : m_desk.popped())
        take(popped.card);
    for (const Card& card : m_desk.stack())
        take(card);
    // Only where cards sit, or a file for the Trash, stayed unsaved: no words are lost.
    if (unsaved.isEmpty())
        return std::nullopt;
    const QString folder = m_library->folder();
    const bool one = unsaved.size() == 1;
    const QString cards = one ? QStringLiteral("1 unsaved card")
                              : QString::number(unsaved.size()) + QStringLiteral(" unsaved cards");
    Rescue rescue(folder, m_library->files());
    const QStringList places = m_services.rescuePlaces ? m_services.rescuePlaces(true) : QStringList();
    if (const std::optional<QString> file = rescue.keep(unsaved, places, m_services.now())) {
        // The cards an earlier end kept are in this file too.
        rescue.release(std::exchange(m_rescued, {}));
        return QStringLiteral("Pinwick couldn't save to ") + folder + QStringLiteral(", so it kept ") + cards
            + QStringLiteral(" in ") + *file + QStringLiteral(". ")
            + (one ? QStringLiteral("It comes back as a card") : QStringLiteral("They come back as cards"))
            + QStringLiteral(" the next time Pinwick opens these notes.");
    }
    const QString tried
        = places.isEmpty() ? QString() : QStringLiteral(" (") + places.join(QStringLiteral(", ")) + u')';
    return QStringLiteral("Pinwick couldn't save to ") + folder + QStringLiteral(", nor keep its ") + cards
        + QStringLiteral(" anywhere else") + tried + QStringLiteral(": every change to ")
        + (one ? QStringLiteral("it") : QStringLiteral("them"))
        + QStringLiteral(" since the last save that succeeded is lost.");
}

void DeskController::takeBackRescued()
{
    if (!m_services.rescuePlaces)
        return;
    Rescue rescue(m_library->folder(), m_library->files());
    QList<Rescue::SetAside> setAside;
    const QList<Rescue::Kept> found = rescue.find(m_services.rescuePlaces(false), &setAside);
    // Files that could not be read were renamed, once: the user learns where they are. Each path stands
    // on a line of its own: the notice's word wrap would break it after a slash.
    QString setAsideText;
    if (setAside.size() == 1) {
        setAsideText = QStringLiteral("Pinwick couldn't read this file as unsaved cards:\n")
            + setAside.first().file + QStringLiteral("\nIt set it aside, unchanged, as:\n")
            + setAside.first().as;
    } else if (!setAside.isEmpty()) {
        setAsideText
            = QStringLiteral("Pinwick couldn't read these files as unsaved cards and set them aside, "
                             "unchanged, each under the name that follows it:");
        for (const Rescue::SetAside& file : std::as_const(setAside))
            setAsideText += u'\n' + file.file + u'\n' + file.as;
    }
    const auto tellSetAside = [&] {
        if (setAside.isEmpty())
            return;
        m_rescueNotice = m_services.notify(alertOf(AlertSpec::Style::informational,
            setAside.size() == 1 ? QStringLiteral("A file of unsaved cards couldn't be read")
                                 : QStringLiteral("Files of unsaved cards couldn't be read"),
            asPlainText(setAsideText)));
    };
    if (found.isEmpty()) {
        tellSetAside();
        return;
    }
    // Each card once, with the text of the latest end that kept it.
    QList<Rescue::Card> cards;
    QHash<CardID, qsizetype> seen;
    for (const Rescue::Kept& kept : found) {
        m_rescued.append(kept.file);
        for (const Rescue::Card& card : kept.cards) {
            if (const auto at = seen.constFind(card.id);
                at != seen.constEnd() && !card.id.rawValue.isEmpty()) {
                cards[*at] = card;
                continue;
            }
            seen.insert(card.id, cards.size());
            cards.append(card);
        }
    }
    // Bringing text back is no typing.
    const auto typed = std::pair(m_typedCard, m_typedAt);
    qsizetype back = 0;
    qsizetype onTheDesk = 0; // into their own cards that lie on the desk; the others are in the stack
    for (const Rescue::Card& card : std::as_const(cards)) {
        const Card* shown = m_desk.card(card.id);
        if (shown && shown->note == card.note)
            continue; // saved after all
        ++back;
        // Into its own card while the card's file still holds what it held then; else a card of its own
        // beside whatever changed the file since, on top of the stack.
        if (shown && card.saved && m_library->holds(card.id, Note::fromMarkdown(*card.saved))) {
            send(commands::Edit {card.id, card.note});
            const QList<PoppedCard>& popped = m_desk.popped();
            if (std::any_of(
                    popped.begin(), popped.end(), [&](const PoppedCard& p) { return p.card.id == card.id; }))
                ++onTheDesk;
        } else {
            send(commands::AddFromTool {card.note, card.color, m_services.now(), Landing::top, false});
        }
    }
    std::tie(m_typedCard, m_typedAt) = typed;
    if (back == 0) {
        // Nothing left to bring back: the files go.
        rescue.release(std::exchange(m_rescued, {}));
        tellSetAside();
        return;
    }
    const bool one = back == 1;
    const qsizetype inTheStack = back - onTheDesk;
    const QString where = onTheDesk == 0 ? QStringLiteral(" back in the stack,")
        : inTheStack == 0
        ? QStringLiteral(" back on the desk,")
        : QStringLiteral(" back, ") + QString::number(onTheDesk) + QStringLiteral(" on the desk and ")
            + QString::number(inTheStack) + QStringLiteral(" in the stack,");
    const QString folder = m_library->folder();
    m_rescueNotice = m_services.notify(alertOf(AlertSpec::Style::informational,
        one ? QStringLiteral("An unsaved card is back") : QStringLiteral("Unsaved cards are back"),
        asPlainText(QStringLiteral("When Pinwick last ended, it couldn't save ")
            + (one ? QStringLiteral("a card") : QString::number(back) + QStringLiteral(" cards"))
            + QStringLiteral(" to\n") + folder + QStringLiteral("\nand kept ")
            + (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" elsewhere. ")
            + (one ? QStringLiteral("It is") : QStringLiteral("They are")) + where
            + QStringLiteral(" and Pinwick saves ") + (one ? QStringLiteral("it") : QStringLiteral("them"))
            + QStringLiteral(" in the notes folder as soon as it can.")
            + (setAsideText.isEmpty() ? QString() : u'\n' + setAsideText))));
}

void DeskController::resignActive()
{
    commitComposition();
    cancelPendingSave();
    m_typedCard.reset();
    saveNow(false);
}

void DeskController::becomeActive()
{
    raiseGroup();
    takeInOutsideChanges();
}

void DeskController::takeInOutsideChanges()
{
    if (isMoving()) {
        m_outsideWaiting = OutsideWaiting::takeIn;
        return;
    }
    cancelPendingSave();
    // After a failed save the desk in memory wins: nothing is re-read.
    if (saveNow(false)) {
        // The same cards count as typed in as for the save just made.
        if (auto notes = m_library->rescan()) {
            send(commands::SyncFiles {*notes});
            takeInStoreNews();
            // A card that keeps its text against a sync engine's version meets that version at a save.
            if (m_library->looksAgainAtFiles() && !savePending())
                scheduleSave();
        }
        lookAgainForMissingFiles();
    }
    if (onPilesChange)
        onPilesChange(PileChange::folder);
}

void DeskController::lookAgainForMissingFiles()
{
    // A file deleted for good brings no further report: the folder is read again by itself.
    if (!m_library->looksForMissingFiles())
        return;
    if (!m_lookAgainTimer)
        m_lookAgainTimer = m_services.makeTimer();
    if (!m_lookAgainTimer || m_lookAgainTimer->isActive())
        return;
    QPointer<DeskController> self(this);
    m_lookAgainTimer->start(FolderWatch::latency, [self] {
        if (self)
            self->outsideChangeReported();
    });
}

void DeskController::warnIfLayoutIsLocked()
{
    if (m_warnedAboutLayout)
        return;
    if (!m_library->folderUnread() && !m_library->sidecarIsNewer())
        return;
    m_warnedAboutLayout = true;
    if (m_library->folderUnread()) {
        m_layoutNotice = m_services.notify(
            alertOf(AlertSpec::Style::informational, QStringLiteral("Pinwick couldn't read your notes"),
                unreadFolderText(m_library->folder(), m_services.documentsFolder)));
    } else {
        m_layoutNotice = m_services.notify(alertOf(AlertSpec::Style::informational,
            QStringLiteral("These notes were arranged by a newer Pinwick"),
            QStringLiteral("Your notes open and save as usual, but where cards sit won't be saved on this "
                           "computer, so the newer Pinwick's arrangement stays intact. Update Pinwick to "
                           "arrange cards here again.")));
    }
}

QString DeskController::documentsHint(const QString& folder, const QString& documents)
{
    if (folder.isEmpty() || documents.isEmpty())
        return {};
    const QString folderPath = QDir::cleanPath(folder);
    const QString documentsPath = QDir::cleanPath(documents);
    if (!folderPath.startsWith(documentsPath + u'/'))
        return {};
    return QStringLiteral(" If the permissions of your Documents folder keep Pinwick out, give your user "
                          "read and write access to it again.");
}

QString DeskController::unreadFolderText(const QString& folder, const QString& documents)
{
    return QStringLiteral("Pinwick couldn't list ") + folder
        + QStringLiteral(", so your cards don't appear. They are still there. Any card ")
        + QStringLiteral("you write is saved when it can be, but where cards sit is not, so the folder's own "
                         "arrangement ")
        + QStringLiteral("stays intact. Quit and reopen Pinwick once the folder can be read.")
        + documentsHint(folder, documents);
}

} // namespace pinwick
