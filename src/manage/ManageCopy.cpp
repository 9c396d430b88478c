#include "manage/ManageCopy.h"

#include <QStringList>

namespace pinwick {

namespace {

QString number(qsizetype n)
{
    return QString::number(n);
}

// "1 card" or "3 cards".
QString cards(qsizetype n)
{
    return n == 1 ? u"1 card"_qs : number(n) + u" cards"_qs;
}

} // namespace

QString ManageCopy::movedTo(qsizetype index, qsizetype count)
{
    return u"Moved to "_qs + number(index + 1) + u" of "_qs + number(count);
}

QString ManageCopy::orderRow(const QString& title, qsizetype index, qsizetype count)
{
    return title + u", "_qs + number(index + 1) + u" of "_qs + number(count);
}

QString ManageCopy::saved(const QString& name, qsizetype leftOut)
{
    QString text = u"Saved \u201C"_qs + name + u"\u201D."_qs;
    if (leftOut == 1)
        text += u" 1 card was gone, so it isn't in it."_qs;
    else if (leftOut != 0)
        text += u" "_qs + number(leftOut) + u" cards were gone, so they aren't in it."_qs;
    return text;
}

QString ManageCopy::couldNotSave(const DocumentFailure& failure)
{
    if (failure.which == DocumentFailure::Case::nothingToSave)
        return u"There was nothing to save: every card is empty or gone."_qs;
    QString because;
    switch (failure.reason) {
    case DocumentFailure::WriteReason::notAllowed:
        because = u"the system didn't let Pinwick write to that folder. Choose another one, or check the "
                  u"folder's permissions."_qs;
        break;
    case DocumentFailure::WriteReason::noRoom:
        because = u"the disk is full."_qs;
        break;
    case DocumentFailure::WriteReason::folderGone:
        because = u"that folder is gone."_qs;
        break;
    case DocumentFailure::WriteReason::other:
        because = u"the system refused to write the file."_qs;
        break;
    }
    return u"Pinwick couldn't save \u201C"_qs + failure.file + u"\u201D: "_qs + because;
}

ManageCopy::Question ManageCopy::deleteQuestion(qsizetype count)
{
    if (count == 1)
        return {u"Delete this card?"_qs, u"It goes to the Trash."_qs};
    return {u"Delete "_qs + number(count) + u" cards?"_qs, u"They go to the Trash."_qs};
}

QString ManageCopy::name(const Location& place)
{
    if (place.isTrash())
        return u"the Trash"_qs;
    const Pile& pile = *place.pileCase();
    return pile.isCurrent() ? u"Current"_qs : folderName(*pile.shelfCase());
}

QString ManageCopy::reason(const StayReason& reason, const Location& going)
{
    switch (reason.reason) {
    case StayReason::Case::shelfUnreadable:
        return u"Pinwick can't open the "_qs + folderName(reason.shelf) + u" folder"_qs;
    case StayReason::Case::notSaved:
        return u"Pinwick can't save your notes right now"_qs;
    case StayReason::Case::folderUnread:
        return u"Pinwick couldn't read your notes at launch"_qs;
    case StayReason::Case::gone:
        return u"its file is no longer where it was"_qs;
    case StayReason::Case::nameTaken:
        return name(going) + u" already has a file with its name"_qs;
    case StayReason::Case::alreadyCurrent:
        return u"Current already has this card"_qs;
    case StayReason::Case::failed:
        return u"the system refused to move its file"_qs;
    }
    return {};
}

QString ManageCopy::message(const Shift& shift)
{
    QStringList parts;
    if (!shift.moved.isEmpty())
        parts << cards(shift.moved.size()) + u" moved to "_qs + name(shift.to) + u"."_qs;
    // Only the first reason is given; the count covers every card that stayed.
    if (!shift.stayed.isEmpty())
        parts << cards(shift.stayed.size()) + u" stayed in "_qs + name(shift.from) + u": "_qs
                + reason(shift.stayed.first().reason, shift.to) + u"."_qs;
    return parts.join(u' ');
}

std::optional<QString> ManageCopy::undoMessage(const Shift& shift)
{
    if (shift.stayed.isEmpty())
        return std::nullopt;
    return cards(shift.stayed.size()) + u" couldn't come back: "_qs
        + reason(shift.stayed.first().reason, shift.to) + u"."_qs;
}

} // namespace pinwick
