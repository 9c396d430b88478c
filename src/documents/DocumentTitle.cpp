#include "documents/DocumentTitle.h"

using namespace Qt::StringLiterals;

namespace pinwick::DocumentTitle {

QString standard(const QDateTime& at, const QTimeZone& zone)
{
    // Spelled out here so that no locale setting can change the month's name.
    static const char* const months[] = {"January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December"};
    const QDate date = at.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).date();
    if (!date.isValid())
        return u"Ideas"_s;
    QString year = QString::number(date.year());
    if (date.year() >= 0)
        year = year.rightJustified(4, u'0');
    return u"Ideas — "_s + QString::number(date.day()) + u' ' + QLatin1String(months[date.month() - 1]) + u' '
        + year;
}

} // namespace pinwick::DocumentTitle
