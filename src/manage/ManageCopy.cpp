/*
 * Assembles status lines, questions and error texts from counts, places and results, and keeps no
 * state between calls. Callers pass raw counts and zero-based indexes; the choice of singular or
 * plural is made here. For moves, name() gives the place and reason() a bare clause, and message()
 * and undoMessage() put the count in front and the full stop behind.
 */
#include "manage/ManageCopy.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

QString number(qsizetype n)
{
    return QString::number(n);
}

// "1 card" or "3 cards".
QString cards(qsizetype n)
{
    return n == 1 ? u"1 card"_s : number(n) + u" cards"_s;
}

} // namespace

QString ManageCopy::movedTo(qsizetype index, qsizetype count)
{
    return u"Moved to "_s + number(index + 1) + u" of "_s + number(count);
}

QString ManageCopy::orderRow(const QString& title, qsizetype index, qsizetype count)
{
    return title + u", "_s + number(index + 1) + u" of "_s + number(count);
}

QString ManageCopy::saved(const QString& name, qsizetype leftOut)
{
    // With nothing left out the sentence ends at the file name. Two left out gives "Saved
    // “Notes.docx”. 2 cards were gone, so they aren't in it."
    QString text = u"Saved \u201C"_s + name + u"\u201D."_s;
    if (leftOut == 1)
        text += u" 1 card was gone, so it isn't in it."_s;
    else if (leftOut != 0)
        text += u" "_s + number(leftOut) + u" cards were gone, so they aren't in it."_s;
    return text;
}

QString ManageCopy::couldNotSave(const DocumentFailure& failure)
{
    // Answered before the write reason is looked at, so the reason and the file name count only
    // for a failed write.
    if (failure.which == DocumentFailure::Case::nothingToSave)
        return u"There was nothing to save: every card is empty or gone."_s;
    QString because;
    // There is no default, so each new write reason needs its own case; without one the sentence
    // would stop after the colon.
    switch (failure.reason) {
    case DocumentFailure::WriteReason::notAllowed:
        because = u"the system didn't let Pinwick write to that folder. Choose another one, or check the "
                  u"folder's permissions."_s;
        break;
    case DocumentFailure::WriteReason::noRoom:
        because = u"the disk is full."_s;
        break;
    case DocumentFailure::WriteReason::folderGone:
        because = u"that folder is gone."_s;
        break;
    case DocumentFailure::WriteReason::other:
        because = u"the system refused to write the file."_s;
        break;
    }
    return u"Pinwick couldn't save \u201C"_s + failure.file + u"\u201D: "_s + because;
}

ManageCopy::Question ManageCopy::deleteQuestion(qsizetype count)
{
    if (count == 1)
        return {u"Delete this card?"_s, u"It goes to the Trash."_s};
    return {u"Delete "_s + number(count) + u" cards?"_s, u"They go to the Trash."_s};
}

QString ManageCopy::name(const Location& place)
{
    if (place.isTrash())
        return u"the Trash"_s;
    // The Trash is ruled out above, so a pile is expected here, and a pile that isn't current is
    // expected to have a shelf.
    const Pile& pile = *place.pileCase();
    return pile.isCurrent() ? u"Current"_s : folderName(*pile.shelfCase());
}

QString ManageCopy::reason(const StayReason& reason, const Location& going)
{
    switch (reason.reason) {
    case StayReason::Case::shelfUnreadable:
        return u"Pinwick can't open the "_s + folderName(reason.shelf) + u" folder"_s;
    case StayReason::Case::notSaved:
        return u"Pinwick can't save your notes right now"_s;
    case StayReason::Case::folderUnread:
        return u"Pinwick couldn't read your notes at launch"_s;
    case StayReason::Case::gone:
        return u"its file is no longer where it was"_s;
    case StayReason::Case::nameTaken:
        return name(going) + u" already has a file with its name"_s;
    case StayReason::Case::alreadyCurrent:
        return u"Current already has this card"_s;
    case StayReason::Case::failed:
        return u"the system refused to move its file"_s;
    }
    // A value without a case above gives an empty clause.
    return {};
}

QString ManageCopy::message(const Shift& shift)
{
    // Three moved and one stayed over a taken name gives "3 cards moved to Archive. 1 card stayed
    // in Current: Archive already has a file with its name." A shift with neither gives an empty
    // string.
    QStringList parts;
    if (!shift.moved.isEmpty())
        parts << cards(shift.moved.size()) + u" moved to "_s + name(shift.to) + u"."_s;
    // Only the first reason is given; the count covers every card that stayed.
    if (!shift.stayed.isEmpty())
        parts << cards(shift.stayed.size()) + u" stayed in "_s + name(shift.from) + u": "_s
                + reason(shift.stayed.first().reason, shift.to) + u"."_s;
    return parts.join(u' ');
}

std::optional<QString> ManageCopy::undoMessage(const Shift& shift)
{
    if (shift.stayed.isEmpty())
        return std::nullopt;
    return cards(shift.stayed.size()) + u" couldn't come back: "_s
        + reason(shift.stayed.first().reason, shift.to) + u"."_s;
}

} // namespace pinwick
