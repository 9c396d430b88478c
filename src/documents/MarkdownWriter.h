#pragma once

#include "documents/Document.h"

#include <QString>

// A document as Markdown: the title a first-level heading, each card's title a
// second-level one, and each card's lines as its card file writes them, but
// for an empty line between a list item and a text line right under it.
namespace pinwick::MarkdownWriter {

QString render(const Document& document);
// One heading line of level 1 or 2.
QString heading(int level, const QString& text);

} // namespace pinwick::MarkdownWriter
