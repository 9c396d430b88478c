#pragma once

#include "documents/Document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A Word document made of the five Office Open XML parts a reader needs,
// each on one line, packed in a stored ZIP. No time stamps, no identifiers:
// equal documents give equal bytes.
namespace pinwick::DocxWriter {

// Nothing only when the package would pass ZIP's 4 GiB limit.
std::optional<QByteArray> package(const Document& document);

QString documentXML(const Document& document);
// The <w:r> elements of the runs.
QString runs(const QList<Run>& runs);
// Escaped for character data and attribute values; characters XML forbids
// (most controls, lone surrogates, U+FFFE, U+FFFF) are dropped.
QString xmlText(QStringView text);
QString headingStyle(int level, int size, int before, int after);

const QString& contentTypes();
const QString& packageRelationships();
const QString& documentRelationships();
const QString& styles();

} // namespace pinwick::DocxWriter
