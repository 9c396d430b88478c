// Card files written by other programs: any bytes, read and written back.
#include "FuzzChecks.h"

#include <QByteArray>
#include <QString>

using namespace pinwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Note note = Note::fromMarkdown(text);
    for (const Line& line : note.body)
        fuzz::checkLine(line);
    // What we write reads back as the same note, and writes the same file.
    const QString written = note.markdown();
    const Note again = Note::fromMarkdown(written);
    fuzz::check(again == note, "a written note reads back differently");
    fuzz::check(again.markdown() == written, "a note writes differently the second time");
    return 0;
}
