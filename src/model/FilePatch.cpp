// A save over a file: the entry point, and the loop that writes it until every line reads back right.

#include "model/FilePatch.h"

#include "model/FilePatchParts.h"

#include <algorithm>
#include <utility>

namespace pinwick::CardMarkdown {

namespace patch {

namespace {

OutOfCode readOutOfCode(QStringView raw)
{
    const KindAndText kt = lineKind(indentation(raw).rest);
    return {kt.kind, readInline(kt.kind.isList() ? kt.text : raw)};
}

// A text line that reads as the card's but for its indentation: moved to stay
// where it lay, the card reads it anew.
bool sameButIndentation(const Line& read, const Line& card)
{
    return read.shape() == card.shape() && read.shape().kind.isText()
        && indentation(read.text()).rest == indentation(card.text()).rest;
}

// Which body lines of a file lie in a fenced block, or are a fence.
QList<bool> fencedLines(const QString& file)
{
    const FileLines lines = fileLines(file);
    BodyReader reader(true);
    QList<bool> fenced;
    fenced.reserve(lines.body.size());
    for (const FileLine& line : lines.body)
        fenced.append(reader.read(line.text).fenced);
    return fenced;
}

// The line end a file's new lines take: its first, CR LF, a lone CR or LF.
QStringView lineEndOf(const QString& file)
{
    if (formOf(file).crlf)
        return u"\r\n";
    const qsizetype at = text::indexOfAny<u'\r', u'\n'>(file, 0);
    return at < file.size() && file[at] == u'\r' ? QStringView(u"\r") : QStringView(u"\n");
}

} // namespace

Patch::Patch(const Note& note, const QString& source, const QStringList& earlier, EarlierReads* reads)
    : m_note(note)
    , m_earlier(earlier)
    , m_reads(reads)
    , m_source(source)
    , m_file(fileLines(source))
    , m_end(lineEndOf(source))
{
    BodyReader reader(true);
    LevelTidier tidier;
    m_old.reserve(m_file.body.size());
    for (const FileLine& line : m_file.body) {
        BodyLine read = reader.read(line.text);
        const LineShape shape = tidier.next(read.shape);
        std::optional<OutOfCode> outOfCode;
        if (read.fenced)
            outOfCode = readOutOfCode(line.text);
        m_old.append({line, std::move(read), shape, -1, Numbering::counted, std::move(outOfCode)});
    }
}

bool Patch::unchanged() const
{
    if (readTitle(m_file.title.text) != m_note.header || m_old.size() != m_note.body.size())
        return false;
    for (qsizetype k = 0; k < m_old.size(); ++k) {
        if (!sameLine(m_old[k], m_note.body[k]))
            return false;
    }
    return true;
}

QString Patch::write()
{
    numberOldLists();
    m_matching = match(m_old, m_note.body);
    placeBreaks();
    writeFresh();
    restoreLines();
    restoreBreaks();
    const bool titleChanged = readTitle(m_file.title.text) != m_note.header;
    int titleTry = titleChanged ? 0 : -1;
    const qsizetype n = m_note.body.size();
    m_needs = QList<Needs>(n);
    for (qsizetype k = 0; k < n; ++k) {
        if (m_matching.kept[k] < 0 && !m_restored[k])
            m_needs[k].attempt
                = m_matching.from[k] >= 0 || m_matching.head[k] >= 0 || m_matching.tail[k] >= 0 ? 0 : 2;
    }
    QString written;
    QList<Piece> pieces;
    qsizetype bodyStart = 0;
    int piecesTitle = titleTry;
    bool anew = true;
    // How the file written last reads: the lines that read otherwise than the card has them.
    QString readHeader;
    bool sameCount = false;
    QList<qsizetype> misread;
    QList<bool> misreadAt;
    QList<bool> reindented;
    std::optional<QList<bool>> fencedNow;
    for (;;) {
        // A save can go round once for every line of a long stretch of
        // code, most times with no byte written otherwise: only the lines
        // whose needs changed are made again, and the file is joined and
        // read again only when one of them is written otherwise.
        const bool whole = anew || titleTry != piecesTitle;
        if (whole) {
            pieces.clear();
            assemble(titleTry, pieces, bodyStart);
        }
        if (whole || !repiece(pieces, bodyStart)) {
            written = joined(pieces, bodyStart, &reindented);
            // Every line must read back as the card has it: a changed line
            // can change how the lines after it read (a list's numbers, a
            // fence, a code block).
            const Note read = Note::fromMarkdown(written);
            readHeader = read.header;
            sameCount = read.body.size() == n;
            misread.clear();
            misreadAt = QList<bool>(n, !sameCount);
            for (qsizetype k = 0; k < n; ++k) {
                if (!sameCount
                    || (read.body[k] != m_note.body[k] && read.body[k] != withoutBreakSpaces(m_note.body[k])
                        && !(reindented[k] && sameButIndentation(read.body[k], m_note.body[k])))) {
                    misread.append(k);
                    misreadAt[k] = true;
                }
            }
            fencedNow.reset();
            piecesTitle = titleTry;
            anew = false;
        }
        m_touched.clear();
        bool again = false;
        if (titleTry >= 0 && readHeader != m_note.header && titleTry < 2) {
            ++titleTry;
            again = true;
        }
        // A line the card left alone that a fence changed elsewhere now
        // reads as code, or out of code: it keeps its bytes, and the card
        // reads it anew from them. Not one given its break back: that
        // break would read as code.
        const auto readAnew = [&](qsizetype k) {
            const qsizetype j = m_matching.kept[k];
            if (j < 0 || m_needs[k].attempt >= 0 || !m_breakBack[k].isEmpty())
                return false;
            if (!fencedNow)
                fencedNow = fencedLines(written);
            return k < fencedNow->size() && (*fencedNow)[k] != m_old[j].read.fenced;
        };
        const auto wrong = [&](qsizetype k) { return !sameCount || (misreadAt[k] && !readAnew(k)); };
        // The lines the card changed first; a line the user left alone
        // changes only where it would read otherwise as it stands.
        for (const qsizetype k : misread) {
            Needs& needs = m_needs[k];
            if (needs.attempt < 0 || !wrong(k))
                continue;
            if (m_note.body[k].shape().kind.isNumbered() && !needs.counted) {
                needs.counted = true;
                again = true;
                m_touched.append(k);
            } else if (needs.attempt < lastTry) {
                ++needs.attempt;
                again = true;
                m_touched.append(k);
            }
        }
        if (!again && sameCount)
            again = openCode(wrong, misread, pieces, bodyStart)
                || mendUnchanged(wrong, misread, pieces, bodyStart);
        if (again)
            continue;
        // Lines that hold each other in code every way they are kept:
        // every line as the card writes it.
        const bool allFresh = std::all_of(
            m_needs.begin(), m_needs.end(), [](const Needs& needs) { return needs.attempt == lastTry; });
        const bool anyWrong = std::any_of(misread.begin(), misread.end(), wrong);
        if (anyWrong && !allFresh) {
            m_needs.fill({lastTry, true, false});
            anew = true;
            continue;
        }
        return written;
    }
}

// Makes again the pieces of the lines whose needs changed since the
// pieces were made, and of the list lines below a piece made otherwise,
// which take their indentation from the lines of their list above them.
// Whether the file they make is the same bytes as before.
bool Patch::repiece(QList<Piece>& pieces, qsizetype bodyStart)
{
    std::sort(m_touched.begin(), m_touched.end());
    m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
    const qsizetype n = m_note.body.size();
    bool sameBytes = true;
    bool reached = false; // a piece above, through the lines of a list, was made otherwise
    qsizetype t = 0;
    for (qsizetype k = 0; k < n;) {
        const bool touched = t < m_touched.size() && m_touched[t] == k;
        if (touched)
            ++t;
        if (!touched && !reached) {
            if (t == m_touched.size())
                break;
            k = m_touched[t];
            continue;
        }
        // The pieces a list line's form is taken from.
        qsizetype from = bodyStart + k;
        if (m_note.body[k].shape().kind.isList()) {
            while (from > bodyStart && pieces[from - 1].shape.kind.isList() && pieces[from - 1].form)
                --from;
        }
        Piece piece = bodyPiece(k, pieces.sliced(from, bodyStart + k - from), 0);
        Piece& was = pieces[bodyStart + k];
        if (piece != was) {
            // A backslash break above goes or stays by what this line is (see dropLoneBreaks).
            const bool breakAbove = k > 0 && pieces[bodyStart + k - 1].text.endsWith(u'\\');
            sameBytes = sameBytes && piece.text == was.text && piece.end == was.end
                && (!breakAbove || (piece.code == was.code && piece.shape == was.shape));
            was = std::move(piece);
            reached = true;
        } else if (!was.shape.kind.isList() || !was.form) {
            reached = false;
        }
        ++k;
    }
    return sameBytes;
}

// A changed line that reads otherwise however it is written lies in code
// that an unchanged line above it opens (a styled line in a fence): that
// line is written as the card writes it, which leaves the code unopened.
// `misread`: the lines that read otherwise, in order.
template <typename Wrong>
bool Patch::openCode(
    const Wrong& wrong, const QList<qsizetype>& misread, const QList<Piece>& pieces, qsizetype bodyStart)
{
    for (const qsizetype k : misread) {
        if (m_needs[k].attempt < 0 || !wrong(k))
            continue;
        for (qsizetype i = k - 1; i >= 0; --i) {
            if (pieces[bodyStart + i].code && m_needs[i].attempt < lastTry) {
                ++m_needs[i].attempt;
                m_touched.append(i);
                return true;
            }
        }
    }
    return false;
}

// Unchanged lines that read otherwise now: the changed line above the
// first of them that opens a fence is written as text instead, else each
// gets its list's numbers, then is written anew.
template <typename Wrong>
bool Patch::mendUnchanged(
    const Wrong& wrong, const QList<qsizetype>& misread, const QList<Piece>& pieces, qsizetype bodyStart)
{
    const auto firstAt = std::find_if(
        misread.begin(), misread.end(), [&](qsizetype k) { return m_needs[k].attempt < 0 && wrong(k); });
    if (firstAt == misread.end())
        return false;
    const qsizetype first = *firstAt;
    for (qsizetype i = first - 1; i >= 0; --i) {
        const Piece& piece = pieces[bodyStart + i];
        if (m_needs[i].attempt >= 0 && piece.code && !m_needs[i].asText && fenceOpening(piece.text)) {
            m_needs[i].asText = true;
            m_touched.append(i);
            return true;
        }
    }
    for (auto at = firstAt; at != misread.end(); ++at) {
        const qsizetype k = *at;
        Needs& needs = m_needs[k];
        if (needs.attempt >= 0 || !wrong(k))
            continue;
        if (m_note.body[k].shape().kind.isNumbered() && !needs.counted)
            needs.counted = true;
        else
            needs.attempt = 0;
        m_touched.append(k);
    }
    return true;
}

// The file's line a note line was, or came from; -1 for a new line.
qsizetype Patch::sourceOf(qsizetype k) const
{
    return m_matching.kept[k] >= 0 ? m_matching.kept[k] : m_matching.from[k];
}

// For the second half of an indented code line split by Return, whose own
// indentation would end the block and read the code after it as text: the
// block's indentation, which keeps it and them code. Else nothing.
QStringView Patch::splitCodeIndent(qsizetype k) const
{
    const Line& line = m_note.body[k];
    const qsizetype j = m_matching.tail[k];
    if (k == 0 || j < 0 || !line.shape().kind.isText() || !line.runEnds().isEmpty())
        return {};
    const OldLine& old = m_old[j];
    const Line& above = m_note.body[k - 1];
    if (!old.read.whole || old.read.fenced || indentation(line.text()).columns >= 4
        || indentation(line.text()).rest.isEmpty() || !above.shape().kind.isText()
        || (indentation(above.text()).columns < 4 && !indentation(above.text()).rest.isEmpty())
        || (m_matching.head[k - 1] != j && sourceOf(k - 1) != j))
        return {};
    // Four columns of the line's own indentation.
    const QStringView raw = old.file.text;
    qsizetype columns = 0;
    qsizetype at = 0;
    while (columns < 4) {
        columns += raw[at] == u'\t' ? 4 : 1;
        ++at;
    }
    return raw.first(at);
}

// The note's lines as the card writes them.
void Patch::writeFresh()
{
    const QList<Line>& body = m_note.body;
    BodyWriter writer(body, true);
    ListNumberer numberer;
    m_fresh.reserve(body.size());
    for (qsizetype k = 0; k < body.size(); ++k) {
        MarkdownOut out(MarkdownOut::most(body[k]));
        const WrittenLine w = writer.put(out, k);
        m_fresh.append({out.take(), w, numberer.next(body[k].shape())});
    }
}

void Patch::assemble(int titleTry, QList<Piece>& pieces, qsizetype& bodyStart) const
{
    pieces.reserve(m_note.body.size() + 2);
    QString titleLine = titleTry < 0 ? m_file.title.text.toString() : title(titleTry);
    // Blank lines after front matter go with it: a blank title before a body is an empty heading.
    const bool front = m_file.head.size() > (m_file.head.startsWith(QChar(0xFEFF)) ? 1 : 0);
    if (front && !m_note.body.isEmpty() && indentation(titleLine).rest.isEmpty())
        titleLine.prepend(QStringLiteral("# "));
    pieces.append({std::move(titleLine), m_file.title.end, {}, {}});
    // The empty line parting the title from a body goes with the body.
    const bool gap = bool(m_file.gap) && !(m_note.body.isEmpty() && !m_file.body.isEmpty());
    if (gap) {
        pieces.append({QString(), m_file.gap->end, {}, {}});
    } else if (!m_note.body.isEmpty() && !m_file.gap) {
        // A body after a title that had none is parted from it as the card
        // parts it; an empty first line needs the empty line before it, or
        // it would read as that one.
        const bool heading = m_file.body.isEmpty() && pieces.first().text.startsWith(u'#');
        const qsizetype first = m_matching.kept[0];
        const Line& line = m_note.body[0];
        const bool emptyFirst = first >= 0 ? m_old[first].file.text.isEmpty()
                                           : line.shape().kind.isText() && line.text().isEmpty();
        if (heading || emptyFirst)
            pieces.append({QString(), m_end, {}, {}});
    }
    bodyStart = pieces.size();
    for (qsizetype k = 0; k < m_note.body.size(); ++k)
        pieces.append(bodyPiece(k, pieces, bodyStart));
}

// Body line k as it is written now, after the body lines from `bodyStart` in `before`.
Piece Patch::bodyPiece(qsizetype k, const QList<Piece>& before, qsizetype bodyStart) const
{
    const Line& line = m_note.body[k];
    if (const qsizetype j = m_matching.kept[k]; j >= 0 && m_needs[k].attempt < 0) {
        const QString text = withNumber(k, m_old[j].file.text) + m_breakBack[k];
        const bool list = line.shape().kind.isList();
        std::optional<ListForm> form = list ? listFormOf(text) : std::optional<ListForm>();
        return {text, m_old[j].file.end, std::move(form), line.shape(), m_old[j].read.whole, true,
            list ? contentColumn(m_old[j].file.text) : -1};
    }
    if (m_restored[k] && m_needs[k].attempt < 0) {
        const QString text = withNumber(k, m_restored[k]->text);
        const bool list = line.shape().kind.isList();
        std::optional<ListForm> form = list ? listFormOf(text) : std::optional<ListForm>();
        return {text, m_restored[k]->end, std::move(form), line.shape(), false, true,
            list ? contentColumn(m_restored[k]->text) : -1};
    }
    return changedLine(k, m_needs[k], before, bodyStart);
}

// The file the pieces make.
QString Patch::joined(QList<Piece> pieces, qsizetype bodyStart, QList<bool>* reindented) const
{
    followContentColumns(pieces, bodyStart);
    if (reindented) {
        reindented->resize(pieces.size() - bodyStart);
        for (qsizetype k = 0; k < reindented->size(); ++k)
            (*reindented)[k] = pieces[bodyStart + k].reindented;
    }
    dropLoneBreaks(pieces, bodyStart);
    // Line ends: every line but the last has one; the file ends with a
    // break when it did, and a last empty line keeps its break.
    const FileLine& last
        = m_file.body.isEmpty() ? (m_file.gap ? *m_file.gap : m_file.title) : m_file.body.last();
    // A file of front matter alone ends where the front matter does.
    const bool headOnly = &last == &m_file.title && last.text.isEmpty() && last.end.isEmpty();
    const bool endsWithBreak = !last.end.isEmpty()
        || (headOnly && !m_file.head.isEmpty() && text::isLineBreak(m_file.head.back()));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        const bool isLast = i == pieces.size() - 1;
        if (isLast && !endsWithBreak && !(piece.text.isEmpty() && i >= bodyStart))
            piece.end = {};
        else if (piece.end.isEmpty())
            piece.end = m_end;
        // A CR before an empty line's LF would read as one break with it:
        // the empty line ends in CR LF instead.
        if (i > 0 && pieces[i - 1].end == u"\r" && piece.text.isEmpty() && piece.end.startsWith(u'\n'))
            piece.end = u"\r\n";
    }
    qsizetype size = m_file.head.size();
    for (const Piece& piece : pieces)
        size += piece.text.size() + piece.end.size();
    QString written;
    written.reserve(size);
    written.append(m_file.head);
    // Front matter that ends the file without a break gets one before the lines after it.
    const bool unended = !m_file.head.isEmpty() && !text::isLineBreak(m_file.head.back());
    if (unended && m_file.head.size() > 1
        && (pieces.size() > 1 || !pieces.first().text.isEmpty() || !pieces.first().end.isEmpty()))
        written.append(m_end);
    for (const Piece& piece : pieces) {
        written.append(piece.text);
        written.append(piece.end);
    }
    return written;
}

QString Patch::title(int attempt) const
{
    const QStringView raw = m_file.title.text;
    const qsizetype start = titleStart(raw);
    const QString fresh = titleText(m_note.header);
    // A blank title has no spelling to keep: it is written as a card writes its title.
    if (attempt >= 2 || indentation(raw).rest.isEmpty())
        return QStringLiteral("# ") + fresh;
    const QStringView head = raw.first(start);
    if (attempt == 0) {
        const WrittenText was = writtenInline(raw.sliced(start));
        const WrittenText now = writtenInline(fresh);
        if (now.text == m_note.header) {
            if (const auto kept = spliced(&was, &was, now, false))
                return head.toString() + *kept;
        }
    }
    return head.toString() + fresh;
}

// A line the card changed or added, or one that no longer reads back as
// it stands, written after the body lines from `bodyStart` in `before`.
Piece Patch::changedLine(
    qsizetype k, const Needs& needs, const QList<Piece>& before, qsizetype bodyStart) const
{
    const int attempt = needs.attempt;
    const Line& line = m_note.body[k];
    const Fresh& fresh = m_fresh[k];
    const qsizetype j = sourceOf(k);
    // The line it ends as: a line joined onto the next ends as that one did.
    const qsizetype tailLine = m_matching.kept[k] >= 0 ? j : m_matching.tail[k];
    Piece piece;
    piece.shape = line.shape();
    piece.end = tailLine >= 0 ? m_old[tailLine].file.end : j >= 0 ? m_old[j].file.end : QStringView();
    if (needs.asText) {
        piece.text = writtenAsText(line);
        return piece;
    }
    // Code is written as typed.
    if (const QStringView indent = splitCodeIndent(k); !indent.isEmpty() && attempt < lastTry) {
        QString text = indent.toString() + line.text();
        if (readsAsCode(text)) {
            piece.text = std::move(text);
            piece.code = true;
            piece.reindented = true;
            return piece;
        }
    }
    if (attempt >= lastTry) {
        piece.text = fresh.text;
        piece.code = fresh.written.whole;
        if (line.shape().kind.isList())
            piece.form = listFormOf(fresh.text);
        return piece;
    }
    // The marker of the line it starts as, when it has the same shape.
    const qsizetype headLine = m_matching.kept[k] >= 0 ? j : m_matching.head[k];
    const qsizetype markerLine = headLine >= 0 && m_old[headLine].shape == line.shape() ? headLine : j;
    const OldLine* old = markerLine >= 0 && attempt < 2 ? &m_old[markerLine] : nullptr;
    QString head;
    bool ownMarker = false;
    if (line.shape().kind.isList()) {
        const ListForm form = listForm(k, old, before, bodyStart);
        piece.follows = !form.underParent;
        if (old && old->shape == line.shape()) {
            head = withNumber(k, old->file.text.first(old->read.contentAt));
            ownMarker = true;
        } else {
            const std::optional<int> number = numberOf(k);
            head = markerOf(line, number ? *number : fresh.number.value_or(1), form);
            // The lines under the line it ends as (the second half of a split item) are under it now.
            if (tailLine >= 0 && m_old[tailLine].shape == line.shape() && !form.underParent)
                piece.column = contentColumn(m_old[tailLine].file.text);
        }
    }
    const QStringView freshContent = QStringView(fresh.text).sliced(fresh.written.contentAt);
    QString content = freshContent.toString();
    // Kept from code, the line may still open it.
    piece.code = fresh.written.whole || (attempt == 0 && j >= 0 && m_old[j].read.whole);
    if (attempt == 0 && (headLine >= 0 || tailLine >= 0)) {
        const WrittenText now
            = fresh.written.whole ? writtenWhole(freshContent) : writtenInline(freshContent);
        if (now.text == line.text() && now.styles == unitStyles(line.text().size(), line.runEnds())) {
            std::optional<WrittenText> wasHead;
            std::optional<WrittenText> wasTail;
            if (headLine >= 0)
                wasHead = writtenContent(m_old[headLine]);
            if (tailLine >= 0 && tailLine != headLine)
                wasTail = writtenContent(m_old[tailLine]);
            const WrittenText* tail = tailLine < 0 ? nullptr : tailLine == headLine ? &*wasHead : &*wasTail;
            if (auto kept = spliced(wasHead ? &*wasHead : nullptr, tail, now, true))
                content = std::move(*kept);
        }
    }
    piece.text = head + content;
    // Its text's column with its marker as written: only a number grown or shrunk moves it.
    if (ownMarker)
        piece.column = contentColumn(old->file.text.first(old->read.contentAt).toString() + content);
    // A hard break stays at the end of the line that ends as its line did.
    if (const qsizetype from = tailLine >= 0 ? m_breakTo.value(tailLine, -1) : -1; from == k)
        piece.text += m_old[tailLine].file.text.sliced(m_old[tailLine].read.breakAt);
    if (line.shape().kind.isList())
        piece.form = listFormOf(piece.text);
    return piece;
}

} // namespace patch

QString patchedFile(const Note& note, const QString& source, const QStringList& earlier, EarlierReads* reads)
{
    patch::Patch patch(note, source, earlier, reads);
    if (patch.unchanged())
        return source;
    return patch.write();
}

} // namespace pinwick::CardMarkdown
