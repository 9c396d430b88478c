#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pinwick::test {

void putFile(const QString& path, const QByteArray& bytes);
QByteArray fileBytes(const QString& path);
// Every name in the folder, sorted, hidden ones included.
QStringList namesIn(const QString& folder);
unsigned modeOf(const QString& path);

} // namespace pinwick::test
