#pragma once

// Reading a card file line by line: the form around the note (byte-order
// mark, front matter, line ends), the title line, and each body line's kind,
// level and text, with code blocks kept as written.

#include "model/InlineMarkdown.h"
#include "model/ListRules.h"
#include "model/Note.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <utility>

namespace pinwick::CardMarkdown {

struct Indentation {
    qsizetype columns = 0;
    QStringView rest;
};

// Only U+0020 and U+0009 indent; a tab counts four columns. Asked of every
// line read or written, so inline.
inline Indentation indentation(QStringView line)
{
    Indentation result;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == u' ')
            result.columns += 1;
        else if (line[i] == u'\t')
            result.columns += 4;
        else
            break;
    }
    result.rest = line.sliced(i);
    return result;
}

inline bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Whether `s` holds First followed by Second; asked of every line a card reads
// or writes. A search for First alone goes eight units at a time, where a
// search for a string of two hashes them.
template <char16_t First, char16_t Second> inline bool holdsPair(QStringView s)
{
    const qsizetype size = s.size();
    for (qsizetype i = text::indexOfAny<First>(s, 0); i + 1 < size; i = text::indexOfAny<First>(s, i + 1)) {
        if (s[i + 1] == Second)
            return true;
    }
    return false;
}

// "[ ] ", "[x] " or "[X] ".
inline bool startsWithBox(QStringView s)
{
    return s.size() >= 4 && s[0] == u'[' && (s[1] == u' ' || s[1] == u'x' || s[1] == u'X') && s[2] == u']'
        && s[3] == u' ';
}

struct KindAndText {
    LineKind kind;
    QStringView text;
    // The number a numbered item was written with; -1 when it has more
    // digits than any list number other programs read.
    int number = -1;
};

KindAndText lineKind(QStringView rest);

// A line of three or more backticks or tildes opens a code block, which runs
// to a line of at least as many of the same (or to the end). Its lines are
// kept as written: text lines, with no markers, escapes or emphasis read.
struct Fence {
    QChar mark;
    qsizetype length = 0;
    explicit operator bool() const { return length > 0; }
};

Fence fenceOpening(QStringView line);
// What every line is asked first: whether its text after the indentation
// starts as a fence does.
inline bool mayOpenFence(QStringView rest)
{
    return !rest.isEmpty() && (rest[0] == u'`' || rest[0] == u'~');
}
bool closes(const Fence& fence, QStringView line);

// Indented code as other programs read it: a line indented four columns or
// more after a blank line that no list line comes before, and the indented
// lines after it. Its lines are kept as written, as a fenced block's are.
class IndentedCode {
public:
    explicit IndentedCode(bool startsBlock)
        : m_afterBlank(startsBlock)
    { }
    bool holds(const Indentation& ind) const
    {
        return !ind.rest.isEmpty() && ind.columns >= 4 && (m_inCode || (m_afterBlank && !m_lastList));
    }
    void passed(const Indentation& ind, bool list, bool code)
    {
        const bool blank = ind.rest.isEmpty();
        if (code)
            m_inCode = true;
        else if (!blank)
            m_inCode = false;
        if (!blank)
            m_lastList = list;
        m_afterBlank = blank;
    }

private:
    bool m_afterBlank;
    bool m_lastList = false;
    bool m_inCode = false;
};

// A line in a code block's place is code, kept as written, unless it holds
// what only a card writes: an escaped star, or styles with no star left as
// text. So a card's styled line, or one whose stars had to be escaped, reads
// back as the card had it, and code such as "/* *p = 1;*/" stays code.
bool readsAsCode(QStringView line);

// The list levels of body lines as the reader meets them: each indentation
// deeper than the last opens a level.
class Indents {
public:
    int levelOf(qsizetype columns)
    {
        while (!m_stack.isEmpty() && m_stack.last() > columns)
            m_stack.removeLast();
        if (m_stack.isEmpty() || m_stack.last() < columns)
            m_stack.append(columns);
        return int(std::min<qsizetype>(m_stack.size() - 1, 2));
    }
    void reset() { m_stack.clear(); }

private:
    QVarLengthArray<qsizetype, 8> m_stack;
};

struct BodyLine {
    LineShape shape; // levels not yet tidied
    Inline read;
    qsizetype contentAt = 0; // where the text after the marker starts
    // A backslash the reader dropped (an older escape before a leading
    // number), or -1.
    qsizetype droppedAt = -1;
    bool whole = false; // code: the line is its text, as written
    bool fenced = false; // a fence line, or a line of a fenced block
    // Where a hard line break's marks (a last backslash, or two spaces or
    // more) start, or -1. They are no text of the card: they stay at the
    // line's end in the file.
    qsizetype breakAt = -1;
};

// Where the marks of a hard line break start at the end of a line of text, or -1.
qsizetype hardBreakAt(QStringView line);
// A card's line as its file reads it back: two spaces or more at its end are
// a hard break's marks there, which no reader takes for text.
Line withoutBreakSpaces(const Line& line);

// Reads body lines in order: list depths and code blocks carry from line to
// line. `wholeFile`: the lines follow a card file's title, and an item's own
// number decides whether it starts a list; lines alone (pasted, or from an
// AI tool) number their items as the card does.
class BodyReader {
public:
    explicit BodyReader(bool wholeFile)
        : m_code(wholeFile)
        , m_wholeFile(wholeFile)
    { }

    BodyLine read(QStringView line);

private:
    BodyLine readLine(QStringView line, const Indentation& ind, bool& code);

    Indents m_indents;
    Fence m_fence;
    bool m_opened = false; // the fence's opening line has been read
    IndentedCode m_code;
    bool m_wholeFile;
    LevelTidier m_tidier;
    ListNumberer m_numberer;
};

// How a card file is laid out around its note.
struct FileForm {
    bool byteOrderMark = false;
    bool crlf = false;
    // Front matter at the very top, with the blank lines after it, as written.
    QStringView front;
    // The title line and the body.
    QStringView rest;
};

FileForm formOf(QStringView text);

// One line of a file, and the line break after it (empty at the end).
struct FileLine {
    QStringView text;
    QStringView end;
};

// A card file cut into its pieces, which joined give the file back.
struct FileLines {
    QStringView head; // a byte-order mark and front matter
    FileLine title;
    // The empty line after the title, when there is one: it parts the title
    // from the body and is no line of the card.
    std::optional<FileLine> gap;
    QList<FileLine> body;
};

FileLines fileLines(QStringView text);

// The same a line at a time, for a reader that keeps no list of lines:
// next() once for the title, then nextBody() to the end.
class FileLineWalk {
public:
    explicit FileLineWalk(QStringView rest)
        : m_walk(rest)
    { }
    // Asked for every line of every card read, so inline.
    FileLine next()
    {
        const QStringView text = m_walk.next();
        return {text, m_walk.lastBreak()};
    }
    std::optional<FileLine> nextBody()
    {
        // The empty piece after a final break is no line; an empty line right
        // after the title parts it from the body.
        while (!m_walk.atLastEmpty()) {
            const FileLine line = next();
            if (line.text.isEmpty() && std::exchange(m_second, false)) {
                m_gap = line;
                continue;
            }
            m_second = false;
            return line;
        }
        return std::nullopt;
    }
    std::optional<FileLine> gap() const { return m_gap; }

private:
    // Where the lines are cut, and the break after each, come from one walker.
    text::LineWalk m_walk;
    bool m_second = true;
    std::optional<FileLine> m_gap;
};

// The title line's text: leading "#"s and one space dropped, escapes and
// emphasis read, styles dropped.
QString readTitle(QStringView title);
// Where the title's text starts in its line.
qsizetype titleStart(QStringView title);

} // namespace pinwick::CardMarkdown
