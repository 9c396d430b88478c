/*
 * Ties each document format to its file extensions, MIME type and writer. data() hands the
 * document to the Word or Markdown writer, and fromContentType() finds a format by comparing with
 * what contentType() reports on this system.
 */
#include "documents/DocumentFormat.h"

#include "documents/DocxWriter.h"
#include "documents/MarkdownWriter.h"

#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace pinwick::DocumentFormats {

std::optional<DocumentFormat> fromFileExtension(QStringView extension)
{
    // The extension is expected without its dot: ".docx" gives nothing.
    const QString lower = extension.toString().toLower();
    if (lower == u"docx")
        return DocumentFormat::word;
    if (lower == u"md" || lower == u"markdown")
        return DocumentFormat::markdown;
    return std::nullopt;
}

std::optional<QByteArray> data(DocumentFormat format, const Document& document)
{
    switch (format) {
    case DocumentFormat::word:
        return DocxWriter::package(document);
    case DocumentFormat::markdown:
        return MarkdownWriter::render(document).toUtf8();
    }
    // Reached only by a value outside the enumerators.
    return std::nullopt;
}

QMimeType contentType(DocumentFormat format)
{
    const bool word = format == DocumentFormat::word;
    const QMimeDatabase db;
    QMimeType type = db.mimeTypeForName(word
            ? u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s
            : u"text/markdown"_s);
    if (type.isValid())
        return type;
    // MatchExtension goes by the name alone, so x.docx need not exist.
    type = db.mimeTypeForFile(word ? u"x.docx"_s : u"x.md"_s, QMimeDatabase::MatchExtension);
    if (type.isValid())
        return type;
    return db.mimeTypeForName(u"application/octet-stream"_s);
}

std::optional<DocumentFormat> fromContentType(const std::optional<QMimeType>& type)
{
    if (!type || !type->isValid())
        return std::nullopt;
    // If both formats fall back to the same type, word wins, being first in allCases.
    for (DocumentFormat format : allCases) {
        if (contentType(format) == *type)
            return format;
    }
    return std::nullopt;
}

} // namespace pinwick::DocumentFormats
