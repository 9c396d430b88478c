#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace pinwick::DocumentTitle {

// "Ideas — 14 December 2026": the date in English in the given zone,
// whatever the user's locale.
QString standard(const QDateTime& at, const QTimeZone& zone);

} // namespace pinwick::DocumentTitle
