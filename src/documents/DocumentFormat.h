#pragma once

#include "documents/Document.h"

#include <QByteArray>
#include <QMimeType>
#include <QStringView>

#include <array>
#include <optional>

namespace pinwick {

// The kinds of file Make Document writes, in the order the save dialog offers them.
enum class DocumentFormat { word, markdown };

namespace DocumentFormats {
inline constexpr std::array<DocumentFormat, 2> allCases = {DocumentFormat::word, DocumentFormat::markdown};

// "docx" gives word, "md" and "markdown" give markdown, in any letter case.
std::optional<DocumentFormat> fromFileExtension(QStringView extension);

// The bytes of the document in the format. Nothing only when a Word package
// would pass ZIP's 4 GiB limit.
std::optional<QByteArray> data(DocumentFormat format, const Document& document);

// The format's MIME type; when the system's database lacks it, the type of the
// format's file extension, and failing that application/octet-stream.
QMimeType contentType(DocumentFormat format);
// The first format whose content type is the given one.
std::optional<DocumentFormat> fromContentType(const std::optional<QMimeType>& type);
} // namespace DocumentFormats

} // namespace pinwick
