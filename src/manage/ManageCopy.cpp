#include "manage/ManageCopy.h"

namespace pinwick {

namespace {

QString number(qsizetype n)
{
    return QString::number(n);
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

ManageCopy::Question ManageCopy::deleteQuestion(qsizetype count)
{
    if (count == 1)
        return {u"Delete this card?"_qs, u"It goes to the Trash."_qs};
    return {u"Delete "_qs + number(count) + u" cards?"_qs, u"They go to the Trash."_qs};
}

} // namespace pinwick
