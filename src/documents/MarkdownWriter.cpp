#include "documents/MarkdownWriter.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace pinwick::MarkdownWriter {

QString heading(int level, const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += u"\\\\";
        else if (c == u'*')
            escaped += u"\\*";
        else
            escaped += c;
    }

    // Trailing number signs after a space would be read as the heading's
    // closing sequence and vanish; escaping the first one keeps them.
    qsizetype k = 0;
    while (k < escaped.size() && escaped[escaped.size() - 1 - k] == u'#')
        ++k;
    if (k > 0) {
        const qsizetype before = escaped.size() - k;
        if (before == 0 || escaped[before - 1] == u' ' || escaped[before - 1] == u'\t')
            escaped.insert(before, u'\\');
    }
    return QString(level, u'#') + u' ' + escaped;
}

QString render(const Document& document)
{
    QList<QStringList> blocks;
    if (!document.title.isEmpty())
        blocks.append({heading(1, document.title)});

    const Document::Section* previous = nullptr;
    for (const Document::Section& section : document.sections) {
        if (section.heading) {
            blocks.append({heading(2, *section.heading)});
        } else if (previous && !previous->body.isEmpty() && previous->body.last().shape().kind.isList()) {
            // Keeps this card's lines from joining the list that ends the card before.
            blocks.append({u"<!-- -->"_s});
        }
        if (!section.body.isEmpty()) {
            const QList<Line>& body = section.body;
            const QStringList written = Note::markdownLines(body);
            QStringList lines;
            lines.reserve(written.size() + 1);
            for (qsizetype i = 0; i < written.size() && i < body.size(); ++i) {
                // A text line right under a list item reads elsewhere as more of that item: an empty
                // line keeps it a line of its own, as the card shows it.
                if (i > 0 && body[i - 1].shape().kind.isList() && !body[i - 1].isBlank()
                    && body[i].shape().kind.isText() && !body[i].isBlank())
                    lines.append(QString());
                lines.append(body[i].isBlank() ? QString() : written[i]);
            }
            blocks.append(lines);
        }
        previous = &section;
    }

    QStringList joined;
    joined.reserve(blocks.size());
    for (const QStringList& block : blocks)
        joined.append(block.join(u'\n'));
    return joined.join(u"\n\n") + u'\n';
}

} // namespace pinwick::MarkdownWriter
