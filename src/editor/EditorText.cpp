#include "editor/EditorText.h"

#include "model/ListRules.h"
#include "text/Text.h"

#include <QHash>
#include <QPointer>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace pinwick::EditorText {

namespace {

const QChar objectCharacter = QChar::ObjectReplacementCharacter;

// How many pieces after the first of their lines a document holds, so that a
// document without any is still walked as one block per line.
class JoinCount : public QObject {
public:
    using QObject::QObject;
    int count = 0;
};

const QString joinCountName = u"pinwick.editor.joins"_s;

JoinCount* joinCount(const QTextDocument& document)
{
    return static_cast<JoinCount*>(document.findChild<QObject*>(joinCountName, Qt::FindDirectChildrenOnly));
}

// The mark of a piece. Qt gives a block split off another no user data and
// drops a block's data with the block, so a piece stays one only while its
// join is there: a line break typed at a join starts a new line.
class LineJoin : public QTextBlockUserData {
public:
    explicit LineJoin(JoinCount* count)
        : m_count(count)
    {
        ++count->count;
    }
    ~LineJoin() override
    {
        if (m_count)
            --m_count->count;
    }

private:
    QPointer<JoinCount> m_count;
};

int joins(const QTextDocument& document)
{
    const JoinCount* count = joinCount(document);
    return count ? count->count : 0;
}

void markContinues(QTextBlock block)
{
    auto* document = const_cast<QTextDocument*>(block.document());
    JoinCount* count = joinCount(*document);
    if (!count) {
        count = new JoinCount(document);
        count->setObjectName(joinCountName);
    }
    block.setUserData(new LineJoin(count));
}

bool splitsPair(const QString& text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// Where a paragraph's text of `text.size()` document units is cut into pieces:
// at the last place it may wrap in the second half of each piece's room, else
// at the last character boundary.
QList<qsizetype> pieceCuts(const QString& text)
{
    QList<qsizetype> cuts;
    if (text.size() <= longestPiece)
        return cuts;
    QTextBoundaryFinder wraps(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    // The places to wrap are walked once, forwards: a stretch without any is passed in one step.
    qsizetype lastWrap = 0;
    qsizetype nextWrap = wraps.toNextBoundary();
    qsizetype start = 0;
    while (text.size() - start > longestPiece) {
        const qsizetype limit = start + longestPiece;
        while (nextWrap >= 0 && nextWrap <= limit) {
            lastWrap = nextWrap;
            nextWrap = wraps.toNextBoundary();
        }
        qsizetype cut = lastWrap;
        if (cut <= start + longestPiece / 2) {
            characters.setPosition(limit + 1);
            cut = characters.toPreviousBoundary();
        }
        // Qt gives boundaries inside surrogate pairs after some scripts (Indic, Thai, ...): a piece never
        // ends in half a character.
        if (cut > start && splitsPair(text, cut))
            --cut;
        if (cut <= start) {
            // One character longer than a piece: cut it, but never a surrogate pair.
            cut = limit;
            if (splitsPair(text, cut))
                --cut;
        }
        cuts.append(cut);
        start = cut;
    }
    return cuts;
}

// The direction Qt gives a line of one block: its first strong letter's, else left to right.
std::optional<Qt::LayoutDirection> firstStrongDirection(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text::codePointAt(text, i);
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
        if (c > 0xFFFF)
            ++i;
    }
    return std::nullopt;
}

// Every piece of a line takes the line's direction: on its own, a piece that starts with a letter of
// the other direction would be laid out, aligned and stepped through the other way, and the arrow
// keys would turn back at its join. A line of one block is left to Qt.
std::optional<Qt::LayoutDirection> pieceDirection(const QTextBlock& first)
{
    if (!continuesLine(first.next()))
        return std::nullopt;
    for (QTextBlock block = first; block == first || continuesLine(block); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (const std::optional<Qt::LayoutDirection> found = firstStrongDirection(it.fragment().text()))
                return found;
        }
    }
    return Qt::LeftToRight;
}

// The block format of a body block: a piece that the next one continues has no gap below it.
QTextBlockFormat bodyBlockFormatOf(
    const QTextBlock& block, QTextBlockFormat format, std::optional<Qt::LayoutDirection> direction)
{
    if (continuesLine(block.next()))
        format.setBottomMargin(0);
    if (direction)
        format.setLayoutDirection(*direction);
    return format;
}

// The block format of a title block: the room for the dot and the buttons goes to the title's first
// block, the gap below it (and the progress row's room) to its last.
QTextBlockFormat titleBlockFormatOf(const QTextBlock& block, const EditorStyle& style, bool progress,
    TitleRoom room, std::optional<Qt::LayoutDirection> direction)
{
    QTextBlockFormat format = block.blockNumber() == 0 ? titleBlockFormat(style, progress, room)
                                                       : titleBlockFormat(style, progress);
    if (continuesLine(block.next()))
        format.setBottomMargin(0);
    if (direction)
        format.setLayoutDirection(*direction);
    return format;
}

// The title's first and last block hold its room and the progress row's: set on them whatever else
// changes, but for those among the blocks first..last (which the caller sets in order).
void formatTitleEnds(QTextDocument& document, const EditorStyle& style, bool progress, TitleRoom room,
    int firstBlock = 0, int lastBlock = -1)
{
    const QTextBlock title = document.firstBlock();
    const std::optional<Qt::LayoutDirection> direction = pieceDirection(title);
    for (const QTextBlock& end : {title, lastPiece(title)}) {
        if (end.blockNumber() >= firstBlock && end.blockNumber() <= lastBlock)
            continue;
        const QTextBlockFormat format = titleBlockFormatOf(end, style, progress, room, direction);
        // Setting an equal format still marks the block for layout.
        if (end.blockFormat() != format)
            QTextCursor(end).setBlockFormat(format);
    }
}

QString kindWord(LineKind kind)
{
    switch (kind.which()) {
    case LineKind::Case::todo:
        return kind.done() ? u"done"_s : u"todo"_s;
    case LineKind::Case::text:
        return u"text"_s;
    case LineKind::Case::bullet:
        return u"bullet"_s;
    case LineKind::Case::numbered:
        return u"numbered"_s;
    }
    return u"text"_s;
}

bool sameParagraph(const Note& a, qsizetype pa, const Note& b, qsizetype pb)
{
    if (pa == 0 || pb == 0)
        return pa == 0 && pb == 0 && a.header == b.header;
    return a.body[pa - 1] == b.body[pb - 1];
}

// The body formats of one look, each built once: a card of many lines has few shapes, and building a
// format (its font above all) costs more than inserting a short line.
class BodyFormats {
public:
    explicit BodyFormats(const EditorStyle& style)
        : m_style(style)
    { }
    const QTextBlockFormat& block(LineShape shape) { return entry(shape).block; }
    const QTextCharFormat& chars(LineShape shape, Style runStyle)
    {
        std::optional<QTextCharFormat>& format = entry(shape).chars[runStyle.rawValue & 3];
        if (!format)
            format = bodyCharFormat(m_style, shape, runStyle);
        return *format;
    }

private:
    struct Entry {
        QTextBlockFormat block;
        std::array<std::optional<QTextCharFormat>, 4> chars;
    };
    Entry& entry(LineShape shape)
    {
        auto found = m_entries.find(shape);
        if (found == m_entries.end())
            found = m_entries.insert(shape, {bodyBlockFormat(m_style, shape), {}});
        return *found;
    }

    const EditorStyle& m_style;
    QHash<LineShape, Entry> m_entries;
};

// A stretch of a paragraph as the document holds it: text, or one chip's object character.
struct Stretch {
    QString text;
    QTextCharFormat format;
};

// One run's text, its chips as object characters.
void appendRunText(QList<Stretch>& stretches, const QString& text, const QTextCharFormat& format)
{
    const QString clean = withoutLineBreaks(text);
    qsizetype at = 0;
    for (const ChipSpan& chip : ChipSpans(clean)) {
        if (chip.range.location > at)
            stretches.append({clean.sliced(at, chip.range.location - at), format});
        stretches.append({QString(objectCharacter), chipFormat(format, chip.code)});
        at = chip.range.end();
    }
    if (at < clean.size())
        stretches.append({clean.sliced(at), format});
}

// Inserts the stretches, a long paragraph in pieces.
void insertStretches(QTextCursor& cursor, const QList<Stretch>& stretches,
    const QTextBlockFormat& pieceFormat, const QTextCharFormat& pieceChars)
{
    qsizetype total = 0;
    for (const Stretch& s : stretches)
        total += s.text.size();
    QList<qsizetype> cuts;
    if (total > longestPiece) {
        QString text;
        text.reserve(total);
        for (const Stretch& s : stretches)
            text += s.text;
        cuts = pieceCuts(text);
    }
    qsizetype at = 0;
    auto cut = cuts.cbegin();
    for (const Stretch& s : stretches) {
        qsizetype done = 0;
        while (cut != cuts.cend() && *cut < at + s.text.size()) {
            if (*cut > at + done)
                cursor.insertText(s.text.sliced(done, *cut - at - done), s.format);
            done = *cut - at;
            cursor.insertBlock(pieceFormat, pieceChars);
            markContinues(cursor.block());
            ++cut;
        }
        if (done < s.text.size())
            cursor.insertText(s.text.sliced(done), s.format);
        at += s.text.size();
    }
}

void insertParagraph(
    QTextCursor& cursor, const Note& note, qsizetype index, const EditorStyle& style, BodyFormats& formats)
{
    QList<Stretch> stretches;
    if (index == 0) {
        appendRunText(stretches, note.header, titleCharFormat(style));
        insertStretches(cursor, stretches, titleBlockFormat(style, false), titleCharFormat(style));
        return;
    }
    const Line& line = note.body[index - 1];
    for (const Run& run : line.runs())
        appendRunText(stretches, run.text, formats.chars(line.shape(), run.style));
    insertStretches(
        cursor, stretches, formats.block(line.shape()), formats.chars(line.shape(), Style::plain));
}

bool showsProgress(const Note& note)
{
    return checkboxProgress(note).total > 1;
}

// Sets the block and block-char formats of paragraph `index` on the blocks of
// the paragraph that starts at `block`.
void formatParagraph(QTextBlock block, const Note& note, qsizetype index, const EditorStyle& style)
{
    const std::optional<Qt::LayoutDirection> direction = pieceDirection(block);
    do {
        QTextCursor cursor(block);
        if (index == 0) {
            cursor.setBlockFormat(titleBlockFormatOf(block, style, showsProgress(note), {}, direction));
            cursor.setBlockCharFormat(titleCharFormat(style));
        } else {
            const LineShape s = note.body[index - 1].shape();
            cursor.setBlockFormat(bodyBlockFormatOf(block, bodyBlockFormat(style, s), direction));
            cursor.setBlockCharFormat(bodyCharFormat(style, s, Style::plain));
        }
        block = block.next();
    } while (continuesLine(block));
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

// A block's text appended, chips as their braced words.
void lineTextOf(const QTextBlock& block, QString& text)
{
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
}

// A block's runs appended, joining the last run when the styles match.
void lineRunsOf(const QTextBlock& block, QList<Run>& runs)
{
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
        return u"All "_s + QString::number(total) + u" done"_s;
    return QString::number(done) + u" of "_s + QString::number(total);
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

void show(QTextDocument& document, const Note& note, const EditorStyle& style, TitleRoom room, qsizetype upTo,
    std::optional<bool> progress)
{
    QTextCursor cursor(&document);
    // Laid out once, when the note is in. Cleared inside the edit, the document is new to Qt's layout,
    // which then lays out what shows at once and the rest over the next turns of the event loop; any
    // later change of the frame or the title would have it lay out everything at once.
    cursor.beginEditBlock();
    const QTextFrameFormat frame = document.rootFrame()->frameFormat();
    document.clear();
    document.rootFrame()->setFrameFormat(frame);
    const bool row = progress ? *progress : showsProgress(note);
    cursor.setBlockFormat(titleBlockFormat(style, row, room));
    cursor.setBlockCharFormat(titleCharFormat(style));
    insertParagraphs(cursor, note, {0, std::clamp<qsizetype>(upTo, 1, note.body.size() + 1)}, style);
    formatTitleEnds(document, style, row, room);
    cursor.endEditBlock();
}

void appendParagraphs(
    QTextDocument& document, const Note& note, ParagraphRange range, const EditorStyle& style)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    insertParagraphs(cursor, note, range, style);
    cursor.endEditBlock();
}

void insertParagraphs(QTextCursor& cursor, const Note& note, ParagraphRange range, const EditorStyle& style)
{
    BodyFormats formats(style);
    for (qsizetype a = range.lower; a < range.upper; ++a) {
        const QTextBlock start = cursor.block();
        insertParagraph(cursor, note, a, style, formats);
        if (a < note.body.size()) {
            const LineShape next = note.body[a].shape();
            cursor.insertBlock(formats.block(next), formats.chars(next, Style::plain));
        }
        // The pieces but the last run on without a gap, all in the line's direction.
        if (continuesLine(start.next())) {
            const std::optional<Qt::LayoutDirection> direction = pieceDirection(start);
            QTextBlock piece = start;
            do {
                QTextCursor(piece).setBlockFormat(a == 0
                        ? titleBlockFormatOf(piece, style, showsProgress(note), {}, direction)
                        : bodyBlockFormatOf(piece, formats.block(note.body[a - 1].shape()), direction));
                piece = piece.next();
            } while (continuesLine(piece));
        }
    }
}

void replaceParagraphs(QTextDocument& document, ParagraphRange old, const Note& note, ParagraphRange now,
    const EditorStyle& style)
{
    const int paragraphs = paragraphCount(document);
    auto boundary = [&](qsizetype index) {
        if (index >= paragraphs)
            return document.characterCount() - 1;
        return paragraphBlock(document, index).position();
    };
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(boundary(old.lower));
    cursor.setPosition(boundary(old.upper), QTextCursor::KeepAnchor);
    const Marks marks = marksBefore(document, cursor.selectionStart());
    cursor.removeSelectedText();
    keepMarks(document, marks, cursor.position());
    insertParagraphs(cursor, note, now, style);

    // Splitting and joining blocks moves block formats around: set them again
    // on every block of the window and the one after it, and on the title,
    // whose room for the progress row follows the body.
    const qsizetype last = std::min(now.upper + 1, note.body.size() + 1);
    QTextBlock block = paragraphBlock(document, now.lower);
    for (qsizetype k = now.lower; k < last && block.isValid(); ++k) {
        formatParagraph(block, note, k, style);
        block = lastPiece(block).next();
    }
    formatTitleEnds(document, style, showsProgress(note), {});
    cursor.endEditBlock();
}

void restyle(QTextDocument& document, const EditorStyle& style)
{
    restyle(document, style, 0, document.blockCount() - 1, showsProgress(note(document)), {});
}

bool restyle(QTextDocument& document, const EditorStyle& style, int firstBlock, int lastBlock, bool progress,
    TitleRoom room, qsizetype budget)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Qt lays out everything between the first and the last change of an edit again: the end of a title
    // of pieces far below the edit waits for its turn in the range.
    formatTitleEnds(document, style, progress, room, firstBlock, lastBlock);
    QTextBlock block = document.findBlockByNumber(std::max(firstBlock, 0));
    // Whether a block is the title's follows along the blocks: a piece belongs to the line before it.
    bool isTitle = EditorText::isTitle(block);
    BodyFormats formats(style);
    const QTextCharFormat titleChars = titleCharFormat(style);
    std::optional<Qt::LayoutDirection> direction;
    if (block.isValid())
        direction = pieceDirection(firstPiece(block));
    for (; block.isValid() && block.blockNumber() <= lastBlock; block = block.next()) {
        if (!continuesLine(block) || block.blockNumber() == 0) {
            isTitle = block.blockNumber() == 0;
            direction = pieceDirection(block);
        }
        const LineShape s = isTitle ? LineShape {LineKind::text(), {0}}
                                    : shapeFromAttribute(block.blockFormat().property(cardLine));
        // Setting an equal format still marks the block for layout: skip those.
        const QTextBlockFormat blockFormat = isTitle
            ? titleBlockFormatOf(block, style, progress, room, direction)
            : bodyBlockFormatOf(block, formats.block(s), direction);
        const QTextCharFormat& blockChars = isTitle
            ? titleChars
            : formats.chars(s, styleFromAttribute(block.charFormat().property(cardStyle)));
        QList<std::pair<QTextCursor, QTextCharFormat>> changes;
        walkFragments(block, [&](const QTextFragment& fragment) {
            const QTextCharFormat old = fragment.charFormat();
            QTextCharFormat format
                = isTitle ? titleChars : formats.chars(s, styleFromAttribute(old.property(cardStyle)));
            if (const std::optional<ChipCode> code = chipOf(old))
                format = chipFormat(format, *code);
            if (format == old)
                return;
            QTextCursor range(&document);
            range.setPosition(fragment.position());
            range.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            changes.append({range, format});
        });
        const bool blockChanges = block.blockFormat() != blockFormat;
        const bool blockCharsChange = block.charFormat() != blockChars;
        if (!blockChanges && !blockCharsChange && changes.isEmpty())
            continue;
        if (budget <= 0) {
            cursor.endEditBlock();
            return false;
        }
        budget -= block.length();
        QTextCursor at(block);
        if (blockChanges)
            at.setBlockFormat(blockFormat);
        if (blockCharsChange)
            at.setBlockCharFormat(blockChars);
        for (auto& [range, format] : changes)
            range.setCharFormat(format);
    }
    cursor.endEditBlock();
    return true;
}

bool continuesLine(const QTextBlock& block)
{
    return block.isValid() && dynamic_cast<const LineJoin*>(block.userData()) != nullptr;
}

QTextBlock firstPiece(QTextBlock block)
{
    while (continuesLine(block) && block.previous().isValid())
        block = block.previous();
    return block;
}

QTextBlock lastPiece(QTextBlock block)
{
    while (continuesLine(block.next()))
        block = block.next();
    return block;
}

int paragraphOf(const QTextBlock& block)
{
    const QTextDocument* document = block.document();
    if (!document || joins(*document) == 0)
        return block.blockNumber();
    int paragraph = -1;
    for (QTextBlock b = document->firstBlock(); b.isValid(); b = b.next()) {
        if (!continuesLine(b) || b.blockNumber() == 0)
            ++paragraph;
        if (b == block)
            break;
    }
    return std::max(paragraph, 0);
}

QTextBlock paragraphBlock(const QTextDocument& document, qsizetype paragraph)
{
    if (joins(document) == 0)
        return document.findBlockByNumber(int(paragraph));
    qsizetype at = -1;
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next()) {
        if (!continuesLine(b) || b.blockNumber() == 0)
            ++at;
        if (at == paragraph)
            return b;
    }
    return {};
}

int paragraphCount(const QTextDocument& document)
{
    // The title's block is a paragraph of its own even if it was marked.
    const QTextBlock first = document.firstBlock();
    return document.blockCount() - joins(document) + (continuesLine(first) ? 1 : 0);
}

bool isTitle(const QTextBlock& block)
{
    return block.isValid() && firstPiece(block).blockNumber() == 0;
}

void cutLongBlocks(QTextDocument& document, int firstBlock, int lastBlock)
{
    for (int number = lastBlock; number >= firstBlock; --number) {
        const QTextBlock block = document.findBlockByNumber(number);
        if (!block.isValid() || block.length() <= 2 * longestPiece)
            continue;
        const QList<qsizetype> cuts = pieceCuts(block.text());
        // From the last cut back, so that the earlier positions stay.
        for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
            QTextCursor at(&document);
            at.setPosition(block.position() + int(*cut));
            at.insertBlock(block.blockFormat(), at.charFormat());
            markContinues(at.block());
        }
    }
}

Marks marksBefore(const QTextDocument& document, int position)
{
    Marks marks;
    for (const int at : {position - 1, position}) {
        const QTextBlock block = document.findBlock(std::max(at, 0));
        if (block.isValid() && (marks.starts.isEmpty() || marks.starts.last().first != block.position()))
            marks.starts.append({block.position(), continuesLine(block)});
    }
    return marks;
}

void keepMarks(QTextDocument& document, const Marks& marks, int changedFrom)
{
    for (const auto& [start, continues] : marks.starts) {
        if (start > changedFrom)
            continue;
        QTextBlock block = document.findBlock(start);
        if (!block.isValid() || block.position() != start || continuesLine(block) == continues)
            continue;
        if (continues && block.blockNumber() > 0)
            markContinues(block);
        else
            block.setUserData(nullptr);
    }
}

Place placeAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(std::clamp(position, 0, document.characterCount() - 1));
    QTextBlock piece = firstPiece(block);
    qsizetype offset = 0;
    for (; piece != block; piece = piece.next())
        offset += lineOffset(piece, piece.length());
    return {paragraphOf(piece), offset + lineOffset(block, position - block.position())};
}

int positionOf(const QTextDocument& document, Place place)
{
    QTextBlock piece
        = paragraphBlock(document, std::clamp<qsizetype>(place.paragraph, 0, paragraphCount(document) - 1));
    if (!piece.isValid())
        return document.characterCount() - 1;
    qsizetype offset = place.offset;
    for (;;) {
        const qsizetype length = lineOffset(piece, piece.length());
        if (offset <= length || !continuesLine(piece.next()))
            return piece.position() + std::clamp(blockPosition(piece, offset), 0, piece.length() - 1);
        offset -= length;
        piece = piece.next();
    }
}

LineShape shape(const QTextBlock& block)
{
    if (!block.isValid() || isTitle(block))
        return {LineKind::text(), {0}};
    return shapeFromAttribute(block.blockFormat().property(cardLine));
}

QList<LineShape> bodyShapes(const QTextDocument& document)
{
    QList<LineShape> shapes;
    for (QTextBlock block = lastPiece(document.begin()).next(); block.isValid();
         block = lastPiece(block).next())
        shapes.append(shape(block));
    return shapes;
}

QString lineText(const QTextBlock& first)
{
    QString text;
    QTextBlock block = first;
    do {
        lineTextOf(block, text);
        block = block.next();
    } while (continuesLine(block));
    // Half a character never reaches a note (a file would hold "?" for it).
    return text::withoutLoneSurrogates(std::move(text));
}

Line line(const QTextBlock& first)
{
    QList<Run> runs;
    QTextBlock block = first;
    do {
        lineRunsOf(block, runs);
        block = block.next();
    } while (continuesLine(block));
    for (Run& run : runs)
        run.text = text::withoutLoneSurrogates(std::move(run.text));
    return Line(shape(first), runs);
}

Note note(const QTextDocument& document)
{
    Note result;
    QTextBlock block = document.begin();
    result.header = lineText(block);
    QList<Line> lines;
    for (block = lastPiece(block).next(); block.isValid(); block = lastPiece(block).next())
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
