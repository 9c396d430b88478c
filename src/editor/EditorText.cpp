#include "editor/EditorText.h"

#include "model/ListRules.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>

namespace pinwick::EditorText {

namespace {

const QChar objectCharacter = QChar::ObjectReplacementCharacter;

QString kindWord(LineKind kind)
{
    switch (kind.which()) {
    case LineKind::Case::todo:
        return kind.done() ? u"done"_qs : u"todo"_qs;
    case LineKind::Case::text:
        return u"text"_qs;
    case LineKind::Case::bullet:
        return u"bullet"_qs;
    case LineKind::Case::numbered:
        return u"numbered"_qs;
    }
    return u"text"_qs;
}

bool sameParagraph(const Note& a, qsizetype pa, const Note& b, qsizetype pb)
{
    if (pa == 0 || pb == 0)
        return pa == 0 && pb == 0 && a.header == b.header;
    return a.body[pa - 1] == b.body[pb - 1];
}

// Inserts one run's text, its chips as object characters.
void insertRunText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
{
    const QString clean = withoutLineBreaks(text);
    qsizetype at = 0;
    for (const ChipSpan& chip : ChipSpans(clean)) {
        if (chip.range.location > at)
            cursor.insertText(clean.sliced(at, chip.range.location - at), format);
        cursor.insertText(QString(objectCharacter), chipFormat(format, chip.code));
        at = chip.range.end();
    }
    if (at < clean.size())
        cursor.insertText(clean.sliced(at), format);
}

void insertParagraph(QTextCursor& cursor, const Note& note, qsizetype index, const EditorStyle& style)
{
    if (index == 0) {
        insertRunText(cursor, note.header, titleCharFormat(style));
        return;
    }
    const Line& line = note.body[index - 1];
    for (const Run& run : line.runs())
        insertRunText(cursor, run.text, bodyCharFormat(style, line.shape(), run.style));
}

bool showsProgress(const Note& note)
{
    return checkboxProgress(note).total > 1;
}

// Sets the block and block-char formats of paragraph `index` on its block.
void formatBlock(QTextCursor& cursor, const Note& note, qsizetype index, const EditorStyle& style)
{
    if (index == 0) {
        cursor.setBlockFormat(titleBlockFormat(style, showsProgress(note)));
        cursor.setBlockCharFormat(titleCharFormat(style));
    } else {
        const LineShape s = note.body[index - 1].shape();
        cursor.setBlockFormat(bodyBlockFormat(style, s));
        cursor.setBlockCharFormat(bodyCharFormat(style, s, Style::plain));
    }
}

// The chip word of an object character, as it is written in the note.
QString bracedWord(ChipCode code)
{
    return u'{' + Chip::rawValue(code) + u'}';
}

// Each character's length in the line's text: a chip counts its braced word.
template <typename Visit> void walkFragments(const QTextBlock& block, Visit visit)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            visit(fragment);
    }
}

} // namespace

QString attributeValue(LineShape shape)
{
    QString value = kindWord(shape.kind);
    if (shape.kind.isList() && shape.level.rawValue != 0)
        value += u':' + QString::number(shape.level.rawValue);
    return value;
}

LineShape shapeFromAttribute(const QVariant& value)
{
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    const QList<QStringView> parts = QStringView(text).split(u':', Qt::SkipEmptyParts);
    const QStringView word = parts.value(0);
    LineKind kind = LineKind::text();
    if (word == u"bullet")
        kind = LineKind::bullet();
    else if (word == u"numbered")
        kind = LineKind::numbered();
    else if (word == u"todo")
        kind = LineKind::todo(false);
    else if (word == u"done")
        kind = LineKind::todo(true);
    if (kind.isText())
        return {kind, {0}};
    int level = 0;
    if (parts.size() == 2) {
        bool ok = false;
        const long long read = parts[1].toLongLong(&ok);
        if (ok)
            level = int(std::clamp<long long>(read, 0, 2));
    }
    return {kind, {level}};
}

Style styleFromAttribute(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Style {std::uint8_t(value.toLongLong() & 3)};
    default:
        return Style::plain;
    }
}

QString withoutLineBreaks(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        switch (c.unicode()) {
        case 0x2028:
        case 0x2029:
        case 0x000D:
        case 0x0085:
        case 0x000A:
            c = u' ';
            break;
        case 0xFDD0:
        case 0xFDD1:
            c = QChar::ReplacementCharacter;
            break;
        default:
            break;
        }
    }
    return out;
}

ChangedParagraphs changedParagraphs(const Note& from, const Note& to)
{
    const qsizetype oldCount = from.body.size();
    const qsizetype newCount = to.body.size();
    qsizetype i = 0;
    while (i < std::min(oldCount, newCount) && sameParagraph(from, i, to, i))
        ++i;
    qsizetype j = 0;
    while (oldCount - j >= i && newCount - j >= i && sameParagraph(from, oldCount - j, to, newCount - j))
        ++j;
    return {{i, oldCount + 1 - j}, {i, newCount + 1 - j}};
}

QString CheckboxProgress::label() const
{
    if (done == total)
        return u"All "_qs + QString::number(total) + u" done"_qs;
    return QString::number(done) + u" of "_qs + QString::number(total);
}

CheckboxProgress checkboxProgress(const Note& note)
{
    CheckboxProgress progress;
    for (const Line& line : note.body) {
        if (!line.shape().kind.isTodo() || line.text().isEmpty())
            continue;
        ++progress.total;
        if (line.shape().kind.done())
            ++progress.done;
    }
    return progress;
}

QTextBlockFormat titleBlockFormat(const EditorStyle& style, bool showsProgress)
{
    return style.headerBlockFormat(showsProgress);
}

QTextBlockFormat titleBlockFormat(const EditorStyle& style, bool showsProgress, TitleRoom room)
{
    QTextBlockFormat format = titleBlockFormat(style, showsProgress);
    // Left unset when zero, as a title that never had room.
    if (room.indent != 0)
        format.setTextIndent(room.indent);
    if (room.right != 0)
        format.setRightMargin(room.right);
    return format;
}

QTextCharFormat titleCharFormat(const EditorStyle& style)
{
    return style.headerCharFormat();
}

QTextBlockFormat bodyBlockFormat(const EditorStyle& style, LineShape shape)
{
    QTextBlockFormat format = style.bodyBlockFormat(shape);
    format.setProperty(cardLine, attributeValue(shape));
    return format;
}

QTextCharFormat bodyCharFormat(const EditorStyle& style, LineShape shape, Style runStyle)
{
    QTextCharFormat format = style.bodyCharFormat(shape, runStyle);
    format.setProperty(cardStyle, int(runStyle.rawValue));
    return format;
}

QTextCharFormat chipFormat(const QTextCharFormat& around, ChipCode code)
{
    QTextCharFormat format = around;
    format.setObjectType(chipObjectType);
    format.setProperty(chipWord, Chip::rawValue(code));
    format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    return format;
}

std::optional<ChipCode> chipOf(const QTextFormat& format)
{
    if (format.objectType() != chipObjectType)
        return std::nullopt;
    return Chip::fromRawValue(format.stringProperty(chipWord));
}

void show(QTextDocument& document, const Note& note, const EditorStyle& style)
{
    document.clear();
    QTextCursor cursor(&document);
    formatBlock(cursor, note, 0, style);
    insertParagraphs(cursor, note, {0, note.body.size() + 1}, style);
}

void insertParagraphs(QTextCursor& cursor, const Note& note, ParagraphRange range, const EditorStyle& style)
{
    for (qsizetype a = range.lower; a < range.upper; ++a) {
        insertParagraph(cursor, note, a, style);
        if (a < note.body.size()) {
            const LineShape next = note.body[a].shape();
            cursor.insertBlock(bodyBlockFormat(style, next), bodyCharFormat(style, next, Style::plain));
        }
    }
}

void replaceParagraphs(QTextDocument& document, ParagraphRange old, const Note& note, ParagraphRange now,
    const EditorStyle& style)
{
    const int blocks = document.blockCount();
    auto boundary = [&](qsizetype index) {
        if (index >= blocks)
            return document.characterCount() - 1;
        return document.findBlockByNumber(int(index)).position();
    };
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(boundary(old.lower));
    cursor.setPosition(boundary(old.upper), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertParagraphs(cursor, note, now, style);

    // Splitting and joining blocks moves block formats around: set them again
    // on every block of the window and the one after it, and on the title,
    // whose room for the progress row follows the body.
    const qsizetype last = std::min(now.upper + 1, note.body.size() + 1);
    for (qsizetype k = now.lower; k < last; ++k) {
        QTextCursor at(document.findBlockByNumber(int(k)));
        formatBlock(at, note, k, style);
    }
    QTextCursor title(document.firstBlock());
    title.setBlockFormat(titleBlockFormat(style, showsProgress(note)));
    cursor.endEditBlock();
}

void restyle(QTextDocument& document, const EditorStyle& style)
{
    restyle(document, style, 0, document.blockCount() - 1, showsProgress(note(document)), {});
}

void restyle(QTextDocument& document, const EditorStyle& style, int firstBlock, int lastBlock, bool progress,
    TitleRoom room)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    const QTextBlockFormat titleFormat = titleBlockFormat(style, progress, room);
    if (document.firstBlock().blockFormat() != titleFormat)
        QTextCursor(document.firstBlock()).setBlockFormat(titleFormat);
    for (QTextBlock block = document.findBlockByNumber(std::max(firstBlock, 0));
         block.isValid() && block.blockNumber() <= lastBlock; block = block.next()) {
        const bool isTitle = block.blockNumber() == 0;
        const LineShape s = shape(block);
        // Setting an equal format still marks the block for layout: skip those.
        const QTextBlockFormat blockFormat = isTitle ? titleFormat : bodyBlockFormat(style, s);
        const QTextCharFormat blockChars = isTitle
            ? titleCharFormat(style)
            : bodyCharFormat(style, s, styleFromAttribute(block.charFormat().property(cardStyle)));
        QTextCursor at(block);
        if (block.blockFormat() != blockFormat)
            at.setBlockFormat(blockFormat);
        if (block.charFormat() != blockChars)
            at.setBlockCharFormat(blockChars);
        QList<std::pair<QTextCursor, QTextCharFormat>> changes;
        // One format per run style in a block, built once.
        std::array<std::optional<QTextCharFormat>, 4> looks;
        walkFragments(block, [&](const QTextFragment& fragment) {
            const QTextCharFormat old = fragment.charFormat();
            const Style runStyle = isTitle ? Style::plain : styleFromAttribute(old.property(cardStyle));
            std::optional<QTextCharFormat>& look = looks[runStyle.rawValue & 3];
            if (!look)
                look = isTitle ? titleCharFormat(style) : bodyCharFormat(style, s, runStyle);
            QTextCharFormat format = *look;
            if (const std::optional<ChipCode> code = chipOf(old))
                format = chipFormat(format, *code);
            if (format == old)
                return;
            QTextCursor range(&document);
            range.setPosition(fragment.position());
            range.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            changes.append({range, format});
        });
        for (auto& [range, format] : changes)
            range.setCharFormat(format);
    }
    cursor.endEditBlock();
}

LineShape shape(const QTextBlock& block)
{
    if (!block.isValid() || block.blockNumber() == 0)
        return {LineKind::text(), {0}};
    return shapeFromAttribute(block.blockFormat().property(cardLine));
}

QList<LineShape> bodyShapes(const QTextDocument& document)
{
    QList<LineShape> shapes;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next())
        shapes.append(shape(block));
    return shapes;
}

QString lineText(const QTextBlock& block)
{
    QString text;
    walkFragments(block, [&](const QTextFragment& fragment) {
        const std::optional<ChipCode> code = chipOf(fragment.charFormat());
        const QString piece = fragment.text();
        if (!code) {
            text += piece;
            return;
        }
        for (QChar c : piece)
            text += c == objectCharacter ? bracedWord(*code) : QString(c);
    });
    return text;
}

Line line(const QTextBlock& block)
{
    QList<Run> runs;
    walkFragments(block, [&](const QTextFragment& fragment) {
        const QTextCharFormat format = fragment.charFormat();
        const Style style = styleFromAttribute(format.property(cardStyle));
        QString piece = fragment.text();
        if (const std::optional<ChipCode> code = chipOf(format)) {
            QString expanded;
            for (QChar c : piece)
                expanded += c == objectCharacter ? bracedWord(*code) : QString(c);
            piece = expanded;
        }
        if (!runs.isEmpty() && runs.last().style == style)
            runs.last().text += piece;
        else
            runs.append({piece, style});
    });
    return Line(shape(block), runs);
}

namespace {

bool hasLongUnbrokenStretch(const QString& text)
{
    if (text.size() <= longestUnbrokenStretch)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - last > longestUnbrokenStretch)
            return true;
        last = at;
    }
    return false;
}

} // namespace

bool hasLongUnbrokenStretch(const Note& note)
{
    if (hasLongUnbrokenStretch(note.header))
        return true;
    return std::any_of(note.body.begin(), note.body.end(),
        [](const Line& line) { return hasLongUnbrokenStretch(line.text()); });
}

Note note(const QTextDocument& document)
{
    Note result;
    QTextBlock block = document.begin();
    result.header = lineText(block);
    QList<Line> lines;
    for (block = block.next(); block.isValid(); block = block.next())
        lines.append(line(block));
    result.body = Note::tidied(lines);
    return result;
}

qsizetype lineOffset(const QTextBlock& block, int positionInBlock)
{
    qsizetype offset = 0;
    const int start = block.position();
    walkFragments(block, [&](const QTextFragment& fragment) {
        const int from = fragment.position() - start;
        const int count = std::clamp(positionInBlock - from, 0, fragment.length());
        if (count == 0)
            return;
        if (const std::optional<ChipCode> code = chipOf(fragment.charFormat())) {
            const QString piece = fragment.text();
            for (int i = 0; i < count; ++i)
                offset += piece[i] == objectCharacter ? bracedWord(*code).size() : 1;
        } else {
            offset += count;
        }
    });
    return offset;
}

int blockPosition(const QTextBlock& block, qsizetype offset)
{
    int position = 0;
    qsizetype at = 0;
    bool done = false;
    walkFragments(block, [&](const QTextFragment& fragment) {
        if (done)
            return;
        const std::optional<ChipCode> code = chipOf(fragment.charFormat());
        const QString piece = fragment.text();
        for (QChar c : piece) {
            if (at >= offset) {
                done = true;
                return;
            }
            at += code && c == objectCharacter ? bracedWord(*code).size() : 1;
            ++position;
        }
    });
    return position;
}

int chipify(QTextDocument& document, int firstBlock, int lastBlock)
{
    int made = 0;
    for (int number = lastBlock; number >= firstBlock; --number) {
        const QTextBlock block = document.findBlockByNumber(number);
        if (!block.isValid())
            continue;
        const QString text = block.text();
        const ChipSpans chips(text);
        // From the last chip back, so that earlier positions stay valid.
        for (auto it = chips.spans().crbegin(); it != chips.spans().crend(); ++it) {
            const int start = block.position() + int(it->range.location);
            QTextCursor probe(&document);
            probe.setPosition(start + 1);
            const QTextCharFormat format = probe.charFormat();
            const Style style = styleFromAttribute(format.property(cardStyle));
            bool uniform = true;
            for (int k = 2; k <= it->range.length && uniform; ++k) {
                probe.setPosition(start + k);
                uniform = styleFromAttribute(probe.charFormat().property(cardStyle)) == style;
            }
            if (!uniform)
                continue;
            QTextCursor cursor(&document);
            cursor.setPosition(start);
            cursor.setPosition(start + int(it->range.length), QTextCursor::KeepAnchor);
            cursor.insertText(QString(objectCharacter), chipFormat(format, it->code));
            ++made;
        }
    }
    return made;
}

} // namespace pinwick::EditorText
