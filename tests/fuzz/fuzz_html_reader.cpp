// HTML from the clipboard: any bytes, read as the editor reads them.
#include "editor/Clipboard.h"
#include "editor/HTMLReader.h"
#include "FuzzChecks.h"

#include <QByteArray>

using namespace pinwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString html = Clipboard::decodeHTMLData(bytes);
    const QList<Line> lines = HTMLReader::lines(html);
    const bool hadNul = html.contains(QChar(0));
    for (const Line& line : lines) {
        fuzz::checkLine(line);
        // A character reference never makes a NUL.
        fuzz::check(hadNul || !line.text().contains(QChar(0)), "NUL in a line");
    }
    if (const auto read = Clipboard::lines({html, std::nullopt, std::nullopt})) {
        fuzz::check(!read->isEmpty(), "an empty list of lines to paste");
        for (const Line& line : *read)
            fuzz::checkLine(line);
    }
    return 0;
}
