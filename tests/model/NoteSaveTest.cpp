#include "model/Note.h"
#include "model/NoteReader.h"
#include "model/NoteWriter.h"
#include "NotePrinters.h"
#include "OtherPrograms.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <random>

using namespace Qt::StringLiterals;
using namespace pinwick;
// Test bodies see testing::Test::Run, so the run list has its own name.
using Runs = QList<pinwick::Run>;

namespace {

const Style B = Style::bold;
const Style I = Style::italic;
const Style P = Style::plain;

// The lines of a file, each with the break after it, as a save must keep them.
QStringList piecesOf(const QString& file)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < file.size(); ++i) {
        const char16_t u = file[i].unicode();
        const bool isBreak
            = u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
        if (!isBreak)
            continue;
        if (u == u'\r' && i + 1 < file.size() && file[i + 1] == u'\n')
            ++i;
        pieces.append(file.sliced(start, i + 1 - start));
        start = i + 1;
    }
    if (start < file.size())
        pieces.append(file.sliced(start));
    return pieces;
}

// At most one line of the file changed, and at most one empty line came beside it (parting a first
// body line from the title): every other line is as it was, byte for byte.
void expectOneLineChanged(const QStringList& was, const QStringList& now)
{
    qsizetype head = 0;
    while (head < was.size() && head < now.size() && was[head] == now[head])
        ++head;
    qsizetype tail = 0;
    while (tail < was.size() - head && tail < now.size() - head
        && was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    EXPECT_LE(was.size() - head - tail, 1);
    EXPECT_LE(now.size() - head - tail, 2);
}

// `was` with each line that `now` has without the backslash break at its end taken as `now` has
// it: an edit that leaves a backslash break at its paragraph's end takes the backslash away.
QStringList withBreaksDropped(QStringList was, const QStringList& now)
{
    for (qsizetype i = 0; i < was.size() && i < now.size(); ++i) {
        const qsizetype at = was[i].lastIndexOf(u'\\');
        if (was[i] == now[i] || at < 0 || !was[i].sliced(at + 1).trimmed().isEmpty())
            continue;
        const QString end = was[i].sliced(at + 1);
        QString head = was[i].first(at);
        if (head + end != now[i]) {
            while (head.endsWith(u' '))
                head.chop(1);
        }
        if (head + end == now[i])
            was[i] = now[i];
    }
    return was;
}

// Whether the file with only line k as saved reads as another note than the edited one: then the
// lines after it may change too, as little as makes them read right.
bool otherLinesReadOtherwise(
    const QStringList& was, const QStringList& now, const Note& read, const Note& edited, qsizetype k)
{
    if (now.size() != was.size())
        return false;
    const qsizetype at = was.size() - read.body.size() + k;
    QStringList only = was;
    only[at] = now[at];
    return Note::fromMarkdown(only.join(QString())) != edited;
}

// A line with the number of a numbered item taken out.
QString unnumbered(const QString& piece)
{
    static const QRegularExpression number(u"^([ \\t]*)[0-9]+([.)][ \\t])"_s);
    QString line = piece;
    return line.replace(number, u"\\1#\\2"_s);
}

QStringList unnumbered(const QStringList& pieces)
{
    QStringList result;
    for (const QString& piece : pieces)
        result.append(unnumbered(piece));
    return result;
}

std::vector<std::string> shown(const QStringList& pieces)
{
    std::vector<std::string> result;
    for (const QString& piece : pieces)
        result.push_back(piece.toStdString());
    return result;
}

// A file with its line breaks shown, for messages.
std::string visible(const QString& file)
{
    QString shown = file;
    shown.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n\n"_s).replace(u"\f"_s, u"\\f"_s);
    shown.replace(u"\v"_s, u"\\v"_s).replace(u"\u2028"_s, u"<LS>"_s).replace(u"\u0085"_s, u"<NEL>"_s);
    return shown.toStdString();
}

// The body lines of a file, and whether each lies in a fenced block or is a fence.
std::vector<std::pair<QString, bool>> fencedLines(const QString& file)
{
    std::vector<std::pair<QString, bool>> lines;
    CardMarkdown::BodyReader reader(true);
    for (const CardMarkdown::FileLine& line : CardMarkdown::fileLines(file).body)
        lines.emplace_back(line.text.toString(), reader.read(line.text).fenced);
    return lines;
}

// The card saved over `file` as `after` reads back as the card has it, but for lines the save
// copied from the file that a changed fence reads anew as code or as text: lines whose bytes stand
// in the file and that lie in a fenced block in one of the two files. Failures name the line.
::testing::AssertionResult readsBackAsTheCard(const QString& file, const QString& after, const Note& card)
{
    const Note back = Note::fromMarkdown(after);
    const Note expected = CardMarkdown::asFileReads(card);
    if (back.header != expected.header || back.body.size() != expected.body.size())
        return ::testing::AssertionFailure() << "another title or count of lines";
    const auto was = fencedLines(file);
    const auto now = fencedLines(after);
    for (qsizetype k = 0; k < back.body.size(); ++k) {
        // Code keeps the spaces at its end.
        if (back.body[k] == expected.body[k] || back.body[k] == card.body[k])
            continue;
        const size_t at = size_t(k) + now.size() - size_t(back.body.size());
        const bool anew = at < now.size() && std::any_of(was.begin(), was.end(), [&](const auto& line) {
            return line.first == now[at].first && line.second != now[at].second;
        });
        if (!anew)
            return ::testing::AssertionFailure()
                << "line " << k << " reads back as " << ::testing::PrintToString(back.body[k])
                << ", the card has " << ::testing::PrintToString(expected.body[k]);
    }
    return ::testing::AssertionSuccess();
}

using Edit = std::function<void(Note&)>;

// Edits as the card view reports them: the note with a line's text, runs or
// shape changed, or a line added or taken away.
Edit retext(qsizetype k, const QString& text)
{
    return [=](Note& note) { note.body[k] = Line(note.body[k].shape(), {{text, P}}); };
}

Edit restyle(qsizetype k, const QList<Run>& runs)
{
    return [=](Note& note) { note.body[k] = Line(note.body[k].shape(), runs); };
}

Edit reshape(qsizetype k, LineKind kind, int level = 0)
{
    return [=](Note& note) {
        note.body[k] = Line({kind, Level {level}}, note.body[k].runs());
        note.body = Note::tidied(note.body);
    };
}

Edit insert(qsizetype k, LineKind kind, int level, const QString& text)
{
    return [=](Note& note) { note.body.insert(k, Line({kind, Level {level}}, {{text, P}})); };
}

Edit retitle(const QString& header)
{
    return [=](Note& note) { note.header = header; };
}

// A file, an edit of the card read from it, and the file the save must give; `then`, when given,
// an edit of the card as it reads the saved file, saved over that file in turn.
struct Case {
    const char* what;
    QString file;
    Edit edit;
    QString expected;
    Edit then = {};
};

// Saves the edited card over its file, checks the result and that it reads back as the card, and
// returns it.
QString expectSavedAndReadBack(const Case& c)
{
    const Note read = Note::fromMarkdown(c.file);
    Note edited {read.header, read.body};
    c.edit(edited);
    EXPECT_NE(edited, read);
    edited.source = read.source;
    const QString after = edited.markdown();
    EXPECT_EQ(after.toStdString(), c.expected.toStdString());
    EXPECT_EQ(Note::fromMarkdown(after), edited);
    return after;
}

// The note read from `file`, edited, as the store saves it: over the file's text.
QString saved(const QString& file, const Edit& edit)
{
    const Note read = Note::fromMarkdown(file);
    Note edited {read.header, read.body};
    edit(edited);
    edited.source = read.source;
    return edited.markdown();
}

} // namespace

TEST(NoteSave, AnEditChangesOnlyTheLinesItTouches)
{
    const QString fenced = u"# T\n\n```\na\\.b\n```\n## Heading\n> quote _x_\n"_s;
    const QString deep = u"# T\n\n- Animals\n    - Mammals\n        - Primates\n            - Great apes\n"_s;
    const QString breaks = u"# T\n\na\u2028b\u2029c\u0085d\fe\vf\ng\n"_s;
    const Case cases[] = {
        // A fence closed or opened leaves the lines after it alone.
        {"typing after a closing fence", fenced, retext(2, u"```x"_s),
            u"# T\n\n```\na\\.b\n```x\n## Heading\n> quote _x_\n"_s},
        // List lines keep their indentation, however deep or wide.
        {"a list deeper than a card's", deep, retext(0, u"Animals!"_s),
            u"# T\n\n- Animals!\n    - Mammals\n        - Primates\n            - Great apes\n"_s},
        {"the deepest item itself", deep, retext(3, u"Great apes!"_s),
            u"# T\n\n- Animals\n    - Mammals\n        - Primates\n            - Great apes!\n"_s},
        {"an item nested after a blank line", u"# T\n\n- one\n\n    - sub\n- two\n"_s, retext(3, u"two!"_s),
            u"# T\n\n- one\n\n    - sub\n- two!\n"_s},
        {"an item after a continuation paragraph", u"# T\n\n- item\n\n  more text\n\n  - nested\n"_s,
            retext(0, u"item!"_s), u"# T\n\n- item!\n\n  more text\n\n  - nested\n"_s},
        {"two-space nesting", u"# T\n\n- a\n  - b\n  - c\n"_s, retext(0, u"a!"_s),
            u"# T\n\n- a!\n  - b\n  - c\n"_s},
        {"a new item beside two-space ones", u"# T\n\n- a\n  - b\n"_s,
            insert(2, LineKind::bullet(), 1, u"c"_s), u"# T\n\n- a\n  - b\n  - c\n"_s},
        {"a new item under a star bullet", u"# T\n\n* a\n"_s, insert(1, LineKind::bullet(), 1, u"b"_s),
            u"# T\n\n* a\n    * b\n"_s},
        // No line comes or goes that the user did not add or take away.
        {"a setext title", u"Meeting notes\n=============\n\n- a\n"_s, retext(2, u"ab"_s),
            u"Meeting notes\n=============\n\n- ab\n"_s},
        {"TOML front matter", u"+++\ntitle = \"x\"\n+++\n\nbody\n"_s, retext(3, u"body!"_s),
            u"+++\ntitle = \"x\"\n+++\n\nbody!\n"_s},
        {"a file with no title", u"- milk\n- eggs\n"_s, retext(0, u"eggs!"_s), u"- milk\n- eggs!\n"_s},
        {"a title edited with no body", u"- milk\n"_s, retitle(u"- milk!"_s), u"- milk!\n"_s},
        {"a line taken away", u"# T\n\na\nb\nc"_s, [](Note& n) { n.body.removeAt(1); }, u"# T\n\na\nc"_s},
        {"a line added at the end of a file with no final break", u"# T\n\na"_s,
            insert(1, LineKind::text(), 0, u"b"_s), u"# T\n\na\nb"_s},
        {"a first line added under a title", u"# T\n"_s, insert(0, LineKind::text(), 0, u"b"_s),
            u"# T\n\nb\n"_s},
        {"an empty first line with no empty line before it", u"T\nx\n"_s,
            insert(0, LineKind::text(), 0, u""_s), u"T\n\n\nx\n"_s},
        // Separators inside untouched lines stay, and CRLF stays CRLF.
        {"line separators and feeds", breaks, retext(6, u"g!"_s),
            u"# T\n\na\u2028b\u2029c\u0085d\fe\vf\ng!\n"_s},
        {"a line ended by a separator", breaks, retext(0, u"A"_s),
            u"# T\n\nA\u2028b\u2029c\u0085d\fe\vf\ng\n"_s},
        {"a line added in CRLF", u"# T\r\n\r\na\r\n"_s, insert(1, LineKind::text(), 0, u"b"_s),
            u"# T\r\n\r\na\r\nb\r\n"_s},
        // A changed line keeps the spelling of what the user did not change.
        {"typing after indented code", u"# T\n\nRun:\n\n    y = *ptr\n"_s, retext(2, u"    y = *ptr zq"_s),
            u"# T\n\nRun:\n\n    y = *ptr zq\n"_s},
        {"typing after TeX", u"# T\n\n$\\alpha \\cdot \\beta$\n"_s, retext(0, u"$\\alpha \\cdot \\beta$ x"_s),
            u"# T\n\n$\\alpha \\cdot \\beta$ x\n"_s},
        {"a done to-do in capitals", u"# T\n\n- [X] task\n"_s, retext(0, u"task!"_s),
            u"# T\n\n- [X] task!\n"_s},
        {"escapes around a change", u"# T\n\n\\[a\\] \\_b\\_ c\n"_s, retext(0, u"[a] _b_ c d"_s),
            u"# T\n\n\\[a\\] \\_b\\_ c d\n"_s},
        // A link's title and an image's text are read as written, so a save leaves them be.
        {"typing on the line after a link with stars in its title and an image with one in its text",
            u"# T\n\nSee [link](https://example.com/x \"Title *here*\")\nRate ![5*](s.png) and *great*\nnext\n"_s,
            retext(2, u"next!"_s),
            u"# T\n\nSee [link](https://example.com/x \"Title *here*\")\nRate ![5*](s.png) and *great*\nnext!\n"_s},
        {"typing after a link with stars in its title",
            u"# T\n\nSee [link](https://x.com \"Title *here*\")\n"_s,
            retext(0, u"See [link](https://x.com \"Title *here*\") now"_s),
            u"# T\n\nSee [link](https://x.com \"Title *here*\") now\n"_s},
        // Marks part what the card's text alone would read as one link or address.
        {"typing under a line whose marks part a \"!\" from a link and an address from a word",
            u"# T\n\nWow!*[Alpha]* or ]b.com**a@b.com**\nnext\n\n[alpha]: https://a.example\n"_s,
            retext(1, u"next!"_s),
            u"# T\n\nWow!*[Alpha]* or ]b.com**a@b.com**\nnext!\n\n[alpha]: https://a.example\n"_s},
        {"a word typed inside a styled line", u"# T\n\n__x__ **bold** and *it*\n"_s,
            restyle(0, {{u"__x__ "_s, P}, {u"bold"_s, B}, {u" and so "_s, P}, {u"it"_s, I}}),
            u"# T\n\n__x__ **bold** and so *it*\n"_s},
        // Inside an open emphasis the change is written anew: kept, "_config_" would read as
        // emphasis to other programs once "file" is gone.
        {"a word taken from the end of an emphasis", u"# T\n\n*see _config_file* now\n"_s,
            restyle(0, {{u"see _config_"_s, I}, {u" now"_s, P}}), u"# T\n\n*see \\_config\\_* now\n"_s},
        {"a title edited in its middle", u"### **Big** day \\#1\n\nx\n"_s, retitle(u"Big day #12"_s),
            u"### **Big** day \\#12\n\nx\n"_s},
        {"a title edited at both ends", u"# Tom &amp; Jerry\n\nx\n"_s, retitle(u"The Tom &amp; Jerry show"_s),
            u"# The Tom &amp; Jerry show\n\nx\n"_s},
        {"a setext title edited", u"Meeting notes\n=====\n"_s, retitle(u"Meeting notes 2"_s),
            u"Meeting notes 2\n=====\n"_s},
        // Lines whose kind changes keep their neighbours' form.
        {"a text line made a bullet among star bullets", u"# T\n\n* a\nb\n"_s, reshape(1, LineKind::bullet()),
            u"# T\n\n* a\n* b\n"_s},
        {"a bullet made a text line", u"# T\n\n+ a\n+ b\n+ c\n"_s, reshape(1, LineKind::text()),
            u"# T\n\n+ a\nb\n+ c\n"_s},
        {"a to-do ticked", u"# T\n\n*\t[ ] a\n"_s, reshape(0, LineKind::todo(true)), u"# T\n\n*\t[x] a\n"_s},
        {"a numbered item added", u"# T\n\n1) a\n1) b\n"_s, insert(2, LineKind::numbered(), 0, u"c"_s),
            u"# T\n\n1) a\n1) b\n1) c\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString after = saved(c.file, c.edit);
        EXPECT_EQ(after.toStdString(), c.expected.toStdString());
        // Every line but the edited one is as it was, byte for byte.
        const QStringList was = piecesOf(c.file);
        const QStringList now = piecesOf(after);
        expectOneLineChanged(was, now);
    }
}

TEST(NoteSave, FormattingAloneReachesTheFile)
{
    // Styles and kinds changed with the text left as it was.
    const Case cases[] = {
        {"a run made bold", u"# T\n\nhello world\n"_s, restyle(0, {{u"hello "_s, P}, {u"world"_s, B}}),
            u"# T\n\nhello **world**\n"_s},
        {"a run made italic", u"# T\n\n- hello world\n"_s, restyle(0, {{u"hello"_s, I}, {u" world"_s, P}}),
            u"# T\n\n- *hello* world\n"_s},
        {"italic made bold", u"# T\n\na *b* c\n"_s, restyle(0, {{u"a "_s, P}, {u"b"_s, B}, {u" c"_s, P}}),
            u"# T\n\na **b** c\n"_s},
        {"bold taken off", u"# T\n\na **b** c\n"_s, restyle(0, {{u"a b c"_s, P}}), u"# T\n\na b c\n"_s},
        {"a text line made a bullet", u"# T\n\nmilk\n"_s, reshape(0, LineKind::bullet()),
            u"# T\n\n- milk\n"_s},
        {"a bullet made a text line", u"# T\n\n- milk\n"_s, reshape(0, LineKind::text()), u"# T\n\nmilk\n"_s},
        {"a to-do made a text line", u"# T\n\n- [ ] milk\n"_s, reshape(0, LineKind::text()),
            u"# T\n\nmilk\n"_s},
        {"a bullet made a to-do", u"# T\n\n- milk\n"_s, reshape(0, LineKind::todo(false)),
            u"# T\n\n- [ ] milk\n"_s},
        {"an item indented", u"# T\n\n- a\n- b\n"_s, reshape(1, LineKind::bullet(), 1),
            u"# T\n\n- a\n    - b\n"_s},
        {"a text line that would read as a box made a bullet", u"# T\n\n[ ] x\n"_s,
            reshape(0, LineKind::bullet()), u"# T\n\n- \\[ ] x\n"_s},
        {"a bullet whose text reads as one made a text line", u"# T\n\n- - x\n"_s,
            reshape(0, LineKind::text()), u"# T\n\n\\- x\n"_s},
        // Tab moves the item and its child; the child's box keeps its capital.
        {"Tab on a to-do whose child is done in capitals",
            u"# T\n\n- [ ] first\n* [ ] star todo\n  * [X] child\n"_s,
            [](Note& note) {
                note.body[1] = Line({LineKind::todo(false), Level {1}}, note.body[1].runs());
                note.body[2] = Line({LineKind::todo(true), Level {2}}, note.body[2].runs());
            },
            u"# T\n\n- [ ] first\n    * [ ] star todo\n        * [X] child\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(expectSavedAndReadBack(c), c.file);
    }
}

namespace {

struct Foreign {
    QString name;
    QString text;
};

// Markdown files as other note programs and people write them.
QList<Foreign> foreignFiles()
{
    QList<Foreign> files;
    const QDir dir(QStringLiteral(PINWICK_SOURCE_DIR "/tests/model/data/foreign"));
    for (const QString& name : dir.entryList({u"*.md"_s}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.append({name, QString::fromUtf8(file.readAll())});
    }
    return files;
}

} // namespace

TEST(NoteSave, AnEditAtAnyLineOfAForeignFileChangesThatLineOnly)
{
    const QList<Foreign> files = foreignFiles();
    ASSERT_GE(files.size(), 8);
    std::mt19937 rng(47);
    const QStringList typed
        = {u"zq"_s, u" zq"_s, u"*"_s, u"_"_s, u"\\"_s, u"`"_s, u"1. "_s, u"# "_s, u"[x] "_s};
    for (const Foreign& file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const Note read = Note::fromMarkdown(file.text);
        // Saving it unchanged gives it back.
        ASSERT_EQ(read.markdown(), file.text);
        const QStringList was = piecesOf(file.text);
        // Which piece of the file each body line is: the title and its empty line come first.
        const qsizetype firstBody = was.size() - read.body.size();
        for (qsizetype k = 0; k < read.body.size(); ++k) {
            const Line& line = read.body[k];
            std::uniform_int_distribution<qsizetype> at(0, line.text().size());
            std::uniform_int_distribution<qsizetype> pick(0, typed.size() - 1);
            // Text typed at a random place in the line, in the style around it.
            QString text = line.text();
            const qsizetype where = at(rng);
            const QString what = typed[pick(rng)];
            text.insert(where, what);
            Runs runs;
            qsizetype start = 0;
            line.forEachRun([&](QStringView run, Style style) {
                const qsizetype end = start + run.size();
                QString piece = run.toString();
                if (where >= start && where <= end && (where < end || end == line.text().size()))
                    piece.insert(where - start, what);
                runs.append({piece, style});
                start = end;
            });
            if (runs.isEmpty())
                runs.append({what, P});
            Note edited {read.header, read.body, read.source};
            edited.body[k] = Line(line.shape(), runs);
            const QString after = edited.markdown();
            const QStringList now = piecesOf(after);
            SCOPED_TRACE(QString(u"line "_s + QString::number(k) + u" typed «"_s + what + u"» at "_s
                + QString::number(where) + u"\n"_s + after)
                             .toStdString());
            ASSERT_EQ(now.size(), was.size());
            // Other lines change only where they would read otherwise as they stand.
            const bool alone = !otherLinesReadOtherwise(was, now, read, edited, k);
            for (qsizetype i = 0; i < was.size() && alone; ++i) {
                if (i != firstBody + k) {
                    ASSERT_EQ(now[i].toStdString(), was[i].toStdString()) << "line " << i;
                }
            }
            // The edited line reads back as the card has it.
            EXPECT_TRUE(readsBackAsTheCard(file.text, after, edited));

            // A line taken away, or one added after it, leaves every other line alone.
            Note shorter {read.header, read.body, read.source};
            shorter.body.removeAt(k);
            shorter.body = Note::tidied(shorter.body);
            QStringList without = was;
            without.removeAt(firstBody + k);
            const QStringList shortened = piecesOf(shorter.markdown());
            if (k == 0 && shortened.size() == without.size() + 1
                && shortened[firstBody].trimmed().isEmpty()) {
                // An empty line that comes first now keeps the empty line before it.
                without.insert(firstBody, shortened[firstBody]);
            }
            // A list numbered as a card counts is numbered on; a line that would read otherwise as
            // it stands (a level the card could not hold) changes.
            if ((k + 1 < read.body.size() || file.text.endsWith(u'\n'))
                && Note::fromMarkdown(without.join(QString())).body == shorter.body) {
                EXPECT_EQ(
                    shown(unnumbered(shortened)), shown(unnumbered(withBreaksDropped(without, shortened))));
            }
            EXPECT_TRUE(readsBackAsTheCard(file.text, shorter.markdown(), shorter));
            Note longer {read.header, read.body, read.source};
            longer.body.insert(k + 1, Line({LineKind::text(), Level {0}}, {{u"new zq"_s, P}}));
            longer.body = Note::tidied(longer.body);
            const QStringList lengthened = piecesOf(longer.markdown());
            ASSERT_EQ(lengthened.size(), was.size() + 1);
            QStringList with = was;
            with.insert(firstBody + k + 1, lengthened[firstBody + k + 1]);
            if (k + 1 == read.body.size())
                with[firstBody + k] = lengthened[firstBody + k];
            const bool readsAsItStands = Note::fromMarkdown(with.join(QString())).body == longer.body;
            for (qsizetype i = 0; i < was.size() && readsAsItStands; ++i) {
                const qsizetype j = i <= firstBody + k ? i : i + 1;
                if (i != firstBody + k || k + 1 < read.body.size()) {
                    EXPECT_EQ(unnumbered(lengthened[j]).toStdString(), unnumbered(was[i]).toStdString())
                        << "line " << i;
                }
            }
            EXPECT_TRUE(readsBackAsTheCard(file.text, longer.markdown(), longer));
        }
    }
}

TEST(NoteSave, AnyFileKeepsEveryLineAnEditLeavesAlone)
{
    // Texts made of the grammar's marks, line breaks of every kind, and
    // indentation; a line's text and style replaced by random ones.
    const QStringList pieces = {u"*"_s, u"**"_s, u"\\"_s, u"\\*"_s, u"#"_s, u"> "_s, u"- "_s, u"* "_s,
        u"+ "_s, u"[ ] "_s, u"[X] "_s, u"1. "_s, u"7) "_s, u"`"_s, u"```"_s, u"~~~"_s, u"<a:b>"_s,
        u"https://a"_s, u"_"_s, u"|"_s, u"="_s, u"a"_s, u"bc"_s, u" "_s, u"\t"_s, u"😀"_s, u"---"_s, u"+++"_s};
    const QStringList breaks
        = {u"\n"_s, u"\r\n"_s, u"\r"_s, u"\n\n"_s, u"\u2028"_s, u"\f"_s, u"\v"_s, u"\u0085"_s};
    std::mt19937 rng(4747);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<qsizetype> pickBreak(0, breaks.size() - 1);
    std::uniform_int_distribution<int> lineCount(1, 9), pieceCount(0, 6), indent(0, 9), styleBits(0, 3);
    const auto randomText = [&] {
        QString s;
        for (int n = pieceCount(rng); n > 0; --n)
            s += pieces[pick(rng)];
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        QString file;
        for (int l = lineCount(rng); l > 0; --l)
            file += QString(indent(rng) / 2, u' ') + randomText() + breaks[pickBreak(rng)];
        const Note read = Note::fromMarkdown(file);
        if (read.body.isEmpty())
            continue;
        std::uniform_int_distribution<qsizetype> pickLine(0, read.body.size() - 1);
        const qsizetype k = pickLine(rng);
        Note edited {read.header, read.body, read.source};
        edited.body[k] = Line(read.body[k].shape(),
            {{randomText(), Style {std::uint8_t(styleBits(rng))}}, {randomText(), Style::plain}});
        const QString after = edited.markdown();
        const QStringList was = piecesOf(file);
        const QStringList now = piecesOf(after);
        SCOPED_TRACE(visible(file) + "\n--- became ---\n" + visible(after));
        ASSERT_LE(now.size(), was.size() + 1);
        // Only the edited line, and an empty line parting it from the title, may differ, unless
        // the lines after it would read otherwise as they stand (a fence opened or closed).
        if (!otherLinesReadOtherwise(was, now, read, edited, k))
            expectOneLineChanged(withBreaksDropped(was, now), now);
        const Note back = Note::fromMarkdown(after);
        ASSERT_EQ(back.body.size(), edited.body.size());
        // Every line reads back as the card has it, the edited one and lines in code blocks too, but
        // for untouched lines a changed fence reads anew.
        EXPECT_TRUE(readsBackAsTheCard(file, after, edited)) << "line " << k;
    }
}

namespace {

// Edits as keys make them: a line taken away, moved, split by Return, or
// joined to the one above it by Backspace.
Edit removal(qsizetype k)
{
    return [=](Note& note) { note.body = Note::tidied(note.body.mid(0, k) + note.body.mid(k + 1)); };
}

Edit move(qsizetype from, qsizetype to)
{
    return [=](Note& note) {
        note.body.move(from, to);
        note.body = Note::tidied(note.body);
    };
}

// Runs of `line` from `start` to `end`.
Runs runsBetween(const Line& line, qsizetype start, qsizetype end)
{
    Runs runs;
    qsizetype at = 0;
    line.forEachRun([&](QStringView text, Style style) {
        const qsizetype from = std::max(at, start);
        const qsizetype to = std::min(at + text.size(), end);
        if (from < to)
            runs.append({text.sliced(from - at, to - from).toString(), style});
        at += text.size();
    });
    return runs;
}

Edit split(qsizetype k, qsizetype offset)
{
    return [=](Note& note) {
        const Line line = note.body[k];
        const LineShape shape = line.shape().kind.isText() ? line.shape()
            : line.shape().kind.isTodo() ? LineShape {LineKind::todo(false), line.shape().level}
                                         : line.shape();
        note.body[k] = Line(line.shape(), runsBetween(line, 0, offset));
        note.body.insert(k + 1, Line(shape, runsBetween(line, offset, line.text().size())));
    };
}

Edit join(qsizetype k)
{
    return [=](Note& note) {
        const Line& above = note.body[k];
        const Line& below = note.body[k + 1];
        note.body[k] = Line(above.shape(),
            runsBetween(above, 0, above.text().size()) + runsBetween(below, 0, below.text().size()));
        note.body.removeAt(k + 1);
        note.body = Note::tidied(note.body);
    };
}

} // namespace

TEST(NoteSave, EveryLineOfTheSavedFileReadsBackAsTheCardHasIt)
{
    const QString agenda = u"# T\n\n1. Budget\n2. Hiring\n3. AOB\n"_s;
    const QString nineToTen
        = u"# T\n\n1. one\n2. two\n3. three\n4. four\n5. five\n6. six\n7. seven\n8. eight\n"
          u"9. nine\n   - child a\n   - child b\n10. ten\n"_s;
    const QString signUp = u"# T\n\n1. Open the app\n2. Sign up and *verify email* screen\n   1. enter mail\n"
                           u"   2. click link\n3. Done\n"_s;
    const Case cases[] = {
        // A list numbered as a card counts stays so; the least change makes a line read right.
        {"the first item taken away", agenda, removal(0), u"# T\n\n1. Hiring\n2. AOB\n"_s},
        {"the first item moved below the second", agenda, move(0, 1),
            u"# T\n\n1. Hiring\n2. Budget\n3. AOB\n"_s},
        {"nested items under a renumbered one",
            u"# T\n\n1. Budget\n2. Hiring\n    - people\n    - rooms\n3. AOB\n"_s, removal(0),
            u"# T\n\n1. Hiring\n    - people\n    - rooms\n2. AOB\n"_s},
        {"a text line parting a list", agenda, insert(1, LineKind::text(), 0, u"then"_s),
            u"# T\n\n1. Budget\nthen\n1. Hiring\n2. AOB\n"_s},
        {"a list with numbers of its own keeps them", u"# T\n\n1. a\n1. b\n5. c\n"_s, removal(0),
            u"# T\n\n1. b\n5. c\n"_s},
        {"a list of ones", u"# T\n\n1. a\n1. b\n"_s, insert(1, LineKind::numbered(), 0, u"x"_s),
            u"# T\n\n1. a\n1. x\n1. b\n"_s},
        {"a list of ones grows", u"# T\n\n1. a\n1. b\n"_s, insert(2, LineKind::numbered(), 0, u"c"_s),
            u"# T\n\n1. a\n1. b\n1. c\n"_s},
        {"a new first item of a list with parentheses", u"# T\n\n1) Plan\n2) Do\n"_s,
            insert(0, LineKind::numbered(), 0, u"First"_s), u"# T\n\n1) First\n2) Plan\n3) Do\n"_s},
        // A marker a digit wider moves its item's text: the lines under it follow, or they would
        // start a list of their own elsewhere.
        {"an item numbered 10 after 9 keeps its children", nineToTen,
            insert(1, LineKind::numbered(), 0, u"zero"_s),
            u"# T\n\n1. one\n2. zero\n3. two\n4. three\n5. four\n6. five\n7. six\n8. seven\n9. eight\n"
            u"10. nine\n    - child a\n    - child b\n11. ten\n"_s},
        {"an item numbered 10 after 9 whose children stand deeper",
            u"# T\n\n1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n    - child\n"_s,
            insert(0, LineKind::numbered(), 0, u"z"_s),
            u"# T\n\n1. z\n2. a\n3. b\n4. c\n5. d\n6. e\n7. f\n8. g\n9. h\n10. i\n    - child\n"_s},
        {"an item numbered 9 after 10 whose children would be code under it",
            u"# T\n\n1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n10. j\n       - child\n"_s,
            removal(0), u"# T\n\n1. b\n2. c\n3. d\n4. e\n5. f\n6. g\n7. h\n8. i\n9. j\n      - child\n"_s},
        {"Return before a space in an item that has children", signUp, split(1, 11),
            u"# T\n\n1. Open the app\n2. Sign up and\n3.  *verify email* screen\n    1. enter mail\n"
            u"    2. click link\n4. Done\n"_s},
        {"Return after a space in an item that has children", signUp, split(1, 12),
            u"# T\n\n1. Open the app\n2. Sign up and \n3. *verify email* screen\n   1. enter mail\n"
            u"   2. click link\n4. Done\n"_s},
        // Code that stops being code reads as it did.
        {"typing before indented code", u"# T\n\nRun:\n\n    y = a\\.b\n## H\n"_s, retext(1, u"then"_s),
            u"# T\n\nRun:\nthen\n    y = a\\\\.b\n## H\n"_s},
        {"bold over an address that holds stars, where indented code would be",
            u"# T\n\n    see https://abc**x\n"_s, restyle(0, {{u"    see "_s, P}, {u"https://abc**x"_s, B}}),
            u"# T\n\n    see **https\\://abc\\*\\*x**\n"_s},
        // Code is written as typed.
        {"a space taken out of indented code", u"# T\n\nRun:\n\n    /* *p = 1; */\n"_s,
            retext(2, u"    /* *p = 1;*/"_s), u"# T\n\nRun:\n\n    /* *p = 1;*/\n"_s},
        {"typing in fenced code", u"# T\n\n```\ndef f(*args, **kwargs):\n```\n"_s,
            retext(1, u"def f(*args, **kwargs): pass"_s),
            u"# T\n\n```\ndef f(*args, **kwargs): pass\n```\n"_s},
        // The stretch the user did not touch keeps its spelling.
        {"typing inside a bold line", u"# T\n\n**Tom &amp; Jerry _live_**\n"_s,
            restyle(0, {{u"Tom Cat &amp; Jerry _live_"_s, B}}), u"# T\n\n**Tom Cat &amp; Jerry _live_**\n"_s},
        {"Return in the middle of a line", u"# T\n\nFish &amp; chips and _fresh_ peas<br>today\n"_s,
            split(0, 17), u"# T\n\nFish &amp; chips \nand _fresh_ peas<br>today\n"_s},
        {"Return after a tag", u"# T\n\nFish &amp; chips and _fresh_ peas<br>today\n"_s, split(0, 37),
            u"# T\n\nFish &amp; chips and _fresh_ peas<br>\ntoday\n"_s},
        {"Backspace joining a longer text line onto a to-do",
            u"# T\n\n* [ ] call _Bob_ &amp; Ann\nabout the lease, the boiler and the `*key*`\n"_s, join(0),
            u"# T\n\n* [ ] call _Bob_ &amp; Annabout the lease, the boiler and the `*key*`\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSavedAndReadBack(c);
    }
}

namespace {

// Text typed at the end of line k, in the style there.
Edit typeAtEnd(qsizetype k, const QString& typed)
{
    return [=](Note& note) {
        Runs runs = note.body[k].runs();
        if (runs.isEmpty())
            runs.append({typed, P});
        else
            runs.last().text += typed;
        note.body[k] = Line(note.body[k].shape(), runs);
    };
}

// Line k styled from `from` to its end.
Edit styleToEnd(qsizetype k, qsizetype from, Style style)
{
    return [=](Note& note) {
        const Line& line = note.body[k];
        note.body[k]
            = Line(line.shape(), runsBetween(line, 0, from) + Runs {{line.text().sliced(from), style}});
    };
}

// Line k with the stretch `from`..`to` in `style`, the rest plain.
Edit styleBetween(qsizetype k, qsizetype from, qsizetype to, Style style)
{
    return [=](Note& note) {
        const QString& text = note.body[k].text();
        note.body[k] = Line(note.body[k].shape(),
            {{text.first(from), P}, {text.sliced(from, to - from), style}, {text.sliced(to), P}});
    };
}

// Ctrl+Z: the card as it read `file`.
Edit backTo(const QString& file)
{
    return [=](Note& note) { note.body = Note::fromMarkdown(file).body; };
}

// The file after the row's edits, each saved over the file before it; the card takes the saved
// file's reading after each save, and the save knows the files before, as the store keeps them.
QString savedInTurn(const Case& c)
{
    QString file = c.file;
    QStringList earlier;
    Note card = Note::fromMarkdown(file);
    for (const Edit& edit : {c.edit, c.then}) {
        if (!edit)
            continue;
        Note edited {card.header, card.body};
        edit(edited);
        edited.source = file;
        edited.earlier = earlier;
        earlier.append(file);
        file = edited.markdown();
        card = Note::fromMarkdown(file);
    }
    return file;
}

// Bold or italic over part of what other programs keep whole goes over all of it.
QList<Case> stylesOverWholePieces()
{
    return {
        {"bold on a word of a code span", u"# T\n\nRun `make install` now\n"_s, styleBetween(0, 10, 17, B),
            u"# T\n\nRun **`make install`** now\n"_s},
        {"bold on a code span's first word", u"# T\n\n`code span` here\n"_s, styleBetween(0, 1, 5, B),
            u"# T\n\n**`code span`** here\n"_s},
        {"italic inside a web address", u"# T\n\nSee https://example.com today\n"_s,
            styleBetween(0, 12, 19, I), u"# T\n\nSee *https://example.com* today\n"_s},
        {"bold inside a link's destination", u"# T\n\nUse [ccache](https://ccache.dev) too\n"_s,
            styleBetween(0, 21, 27, B), u"# T\n\nUse **[ccache](https://ccache.dev)** too\n"_s},
        {"bold across an address in angle brackets, beside an escaped star",
            u"# T\n\nMail <ann@example.com> \\*now\\*\n"_s, styleBetween(0, 0, 8, B),
            u"# T\n\n**Mail <ann@example.com>** \\*now\\*\n"_s},
        {"bold on a word inside an address that starts the line", u"# T\n\nwww.example.com is it\n"_s,
            styleBetween(0, 4, 11, B), u"# T\n\n**www.example.com** is it\n"_s},
        {"bold on a code span's opening backtick alone", u"# T\n\nRun `make` now\n"_s,
            styleBetween(0, 4, 5, B), u"# T\n\nRun **`make`** now\n"_s},
        {"bold from a link's text into its address",
            u"# T\n\nSee [#142](https://github.com/a/b/pull/142) now\n"_s, styleBetween(0, 7, 30, B),
            u"# T\n\nSee **[#142](https://github.com/a/b/pull/142)** now\n"_s},
        {"bold inside a link's destination that holds no mark", u"# T\n\nOpen [notes](notes/plan) now\n"_s,
            styleBetween(0, 19, 23, B), u"# T\n\nOpen **[notes](notes/plan)** now\n"_s},
        {"italic from a link's text into a destination in angle brackets with a title",
            u"# T\n\nRead [the guide](<docs/user guide.md> \"Guide\") first\n"_s, styleBetween(0, 10, 25, I),
            u"# T\n\nRead *[the guide](<docs/user guide.md> \"Guide\")* first\n"_s},
        // Reference links are links where the card defines their label.
        {"italic from before a full reference link into its text",
            u"# T\n\nReference: [spec][cm-spec] and more\n\n[cm-spec]: https://spec.commonmark.org/\n"_s,
            styleBetween(0, 5, 14, I),
            u"# T\n\nRefer*ence: [spec][cm-spec]* and more\n\n[cm-spec]: https://spec.commonmark.org/\n"_s},
        {"bold over the start of a collapsed reference link",
            u"# T\n\nSee [CommonMark][] now\n\n[commonmark]: https://commonmark.org\n"_s,
            styleBetween(0, 0, 8, B),
            u"# T\n\n**See [CommonMark][]** now\n\n[commonmark]: https://commonmark.org\n"_s},
        {"bold from a shortcut reference link's text on",
            u"# T\n\nSee [Common  Mark] now\n\n[common mark]: https://commonmark.org\n"_s,
            styleBetween(0, 6, 22, B),
            u"# T\n\nSee **[Common  Mark] now**\n\n[common mark]: https://commonmark.org\n"_s},
        // A label's text takes no style of its own: the marks would change the label.
        {"bold on part of a shortcut reference link",
            u"# T\n\nSee [Alpha] now\n\n[alpha]: https://a.example\n"_s, styleBetween(0, 5, 7, B),
            u"# T\n\nSee **[Alpha]** now\n\n[alpha]: https://a.example\n"_s},
        {"italic on part of a collapsed reference link",
            u"# T\n\nSee [Alpha][] now\n\n[alpha]: https://a.example\n"_s, styleBetween(0, 7, 10, I),
            u"# T\n\nSee *[Alpha][]* now\n\n[alpha]: https://a.example\n"_s},
        {"bold on part of a reference image",
            u"# T\n\nSee ![Alpha] now\n\n[alpha]: https://a.example/a.png\n"_s, styleBetween(0, 7, 9, B),
            u"# T\n\nSee **![Alpha]** now\n\n[alpha]: https://a.example/a.png\n"_s},
        // A link's title is no text of the card: a style over it covers the link, and the title keeps its
        // stars.
        {"bold on a link's title", u"# T\n\nSee [link](https://example.com/x \"Title *here*\") now\n"_s,
            styleBetween(0, 34, 39, B),
            u"# T\n\nSee **[link](https://example.com/x \"Title *here*\")** now\n"_s},
        {"italic on a word of the text of a link with stars in its title",
            u"# T\n\nSee [link](https://example.com/x \"Title *here*\") now\n"_s, styleBetween(0, 5, 7, I),
            u"# T\n\nSee [*li*nk](https://example.com/x \"Title *here*\") now\n"_s},
        {"bold on part of an e-mail address", u"# T\n\nMail a_b@example.com now\n"_s,
            styleBetween(0, 6, 10, B), u"# T\n\nMail **a_b@example.com** now\n"_s},
        // A backslash the card holds is written escaped: the bracket after it opens a link elsewhere too.
        {"bold into a backslash and the label after it", u"# T\n\nSee \\\\[sic] now\n\n[sic]: x\n"_s,
            styleBetween(0, 0, 7, B), u"# T\n\n**See \\\\[sic]** now\n\n[sic]: x\n"_s},
        // Brackets no line defines, or a definition a paragraph holds, are text.
        {"bold into brackets that no line defines", u"# T\n\nSee [sic] now\ntext\n[sic]: x\n"_s,
            styleBetween(0, 0, 7, B), u"# T\n\n**See [si**c] now\ntext\n[sic]: x\n"_s},
    };
}

// Edits that leave a backslash break at its paragraph's end, where other programs would show it.
QList<Case> breaksAtParagraphEnds()
{
    const QString address = u"# T\n\nJane Roe\\\n42 Elm Street\\\nSpringfield\n\nCall first.\n"_s;
    const QString poem = u"# T\n\nRoses are red,\\\nViolets are blue\n"_s;
    return {
        // A backslash break that an edit leaves at its paragraph's end would show as a backslash.
        {"Return at the end of a backslash line, an empty line and a paragraph after it", address,
            typeAtEnd(4, u"!"_s), u"# T\n\nJane Roe\n\n42 Elm Street\\\nSpringfield\n\nCall first.!\n"_s,
            split(0, 8)},
        {"Return at the end of a backslash line, saved, then Backspace", address, split(0, 8), address,
            join(0)},
        {"the line after a backslash break deleted", poem, removal(1), u"# T\n\nRoses are red,\n"_s},
        {"the line after a backslash break deleted, saved, then Ctrl+Z", poem, removal(1), poem,
            backTo(poem)},
        // Unless a fence typed above makes its line code, whose bytes stay.
        {"the line after a backslash break deleted and a fence typed above", poem,
            [](Note& note) {
                removal(1)(note);
                insert(0, LineKind::text(), 0, u"```"_s)(note);
            },
            u"# T\n\n```\nRoses are red,\\\n"_s},
        // A break given back by Ctrl+Z never goes into code that the lines given back open: the fence
        // lines stay text, as the card has them.
        {"a fence and the line after a backslash break made bullets, saved, then Ctrl+Z",
            u"# T\n\n~~~\n~~~\nRoses\\\nViolets\n"_s,
            [](Note& note) {
                reshape(0, LineKind::bullet())(note);
                reshape(3, LineKind::bullet())(note);
            },
            u"# T\n\n\\~~~\n\\~~~\nRoses\\\nViolets\n"_s, backTo(u"# T\n\n~~~\n~~~\nRoses\\\nViolets\n"_s)},
        {"the empty line after a backslash the file had at its paragraph's end deleted, saved, then Ctrl+Z",
            u"# T\n\nfoo\\\n\nbar\n"_s, removal(1), u"# T\n\nfoo\\\n\nbar\n"_s,
            backTo(u"# T\n\nfoo\\\n\nbar\n"_s)},
        // An earlier file's last line, with no line break after it, ended its paragraph there.
        {"a line typed after a last line that ends in a backslash and no line break, saved, then deleted",
            u"# T\n\nfoo\\"_s, insert(1, LineKind::text(), 0, u"bar"_s), u"# T\n\nfoo\\"_s, removal(1)},
        {"a last line that ends in a backslash and no line break changed, saved, then Ctrl+Z",
            u"# T\n\nbar\nfoo\\"_s, retext(1, u"food"_s), u"# T\n\nbar\nfoo\\"_s,
            backTo(u"# T\n\nbar\nfoo\\"_s)},
        {"an empty line typed under a code line that ends in a backslash",
            u"# T\n\nRun:\n\n    make \\\nthen\n"_s, insert(3, LineKind::text(), 0, QString()),
            u"# T\n\nRun:\n\n    make \\\n\nthen\n"_s},
    };
}

} // namespace

TEST(NoteSave, AKeyChangesOnlyWhatItTouches)
{
    const QString fenced
        = u"# T\n\n```\ncode\n```\nSee \\*not emphasis\\*\n\\# not a heading\nA \\_word\\_ here\n"_s;
    const QString street = u"# T\n\n221B Baker Street\\\nLondon\n"_s;
    const QString nineToTen
        = u"# T\n\n1. one\n2. two\n3. three\n4. four\n5. five\n6. six\n7. seven\n8. eight\n"
          u"9. nine\n   - child a\n   - child b\n10. ten\n"_s;
    const QString front = u"---\ntags: [a]\n---\n"_s;
    const Edit titleAndBody = [](Note& note) {
        retitle(u"Title"_s)(note);
        insert(0, LineKind::text(), 0, u"body"_s)(note);
    };
    // Items numbered `from` to `to`, each named by its number less `less`.
    const auto items = [](int from, int to, int less = 0) {
        QString lines;
        for (int n = from; n <= to; ++n)
            lines += u"%1. i%2\n"_s.arg(n).arg(n - less);
        return lines;
    };
    const Edit newFirst = insert(0, LineKind::numbered(), 0, u"new"_s);
    const Case cases[] = {
        // A fence changed by a key changes no other line; the card reads the lines after it anew.
        {"Q typed before an opening fence", fenced, retext(0, u"Q```"_s),
            u"# T\n\nQ```\ncode\n```\nSee \\*not emphasis\\*\n\\# not a heading\nA \\_word\\_ here\n"_s},
        {"Q typed, saved, then deleted", fenced, retext(0, u"Q```"_s), fenced, retext(0, u"```"_s)},
        {"Q typed, saved, then Ctrl+Z", fenced, retext(0, u"Q```"_s), fenced, backTo(fenced)},
        {"a closing fence line deleted", fenced, removal(2),
            u"# T\n\n```\ncode\nSee \\*not emphasis\\*\n\\# not a heading\nA \\_word\\_ here\n"_s},
        {"a closing fence line deleted, saved, then Ctrl+Z", fenced, removal(2), fenced, backTo(fenced)},
        {"a fence loses a backtick", u"# T\n\n```\na\\.b\n```\n## Heading\n"_s, retext(0, u"``"_s),
            u"# T\n\n``\na\\.b\n```\n## Heading\n"_s},
        // A hard break stays at its line's end.
        {"typing at the end of a line that ends in a backslash", street, typeAtEnd(0, u" Apt 4"_s),
            u"# T\n\n221B Baker Street Apt 4\\\nLondon\n"_s},
        {"Backspace at the start of the line after a backslash", street, join(0),
            u"# T\n\n221B Baker StreetLondon\n"_s},
        {"bold over the end of a line that ends in a backslash", street, styleToEnd(0, 12, B),
            u"# T\n\n221B Baker S**treet**\\\nLondon\n"_s},
        {"typing at the end of a line that ends in two spaces", u"# T\n\nJane Doe  \nSmith & Co\n"_s,
            typeAtEnd(0, u" Jr."_s), u"# T\n\nJane Doe Jr.  \nSmith & Co\n"_s},
        {"Return at the end of a line that ends in a backslash", street, split(0, 17),
            u"# T\n\n221B Baker Street\n\nLondon\n"_s},
        // Return in indented code: the new line takes the block's indentation, so that the block stays
        // whole, and the code after it stays code as written.
        {"Return inside indented code",
            u"# T\n\nRun:\n\n    make all\n    make install \\\n    make check\n"_s, split(2, 9),
            u"# T\n\nRun:\n\n    make \n    all\n    make install \\\n    make check\n"_s},
        {"Return inside code indented by a tab", u"# T\n\nRun:\n\n\tif (a)\n\t    b();\n"_s, split(2, 4),
            u"# T\n\nRun:\n\n\tif \n\t(a)\n\t    b();\n"_s},
        // A marker that grew a digit and shrank again gives the lines under it back.
        {"an item numbered 10 after 9, saved, then Ctrl+Z", nineToTen,
            insert(1, LineKind::numbered(), 0, u"zero"_s), nineToTen, backTo(nineToTen)},
        // What stands under an item whose marker grows or shrinks a digit moves with its text, or it
        // would end the list, or read as code or as other code; a line that goes on with a paragraph
        // reads so at any column and stays.
        {"a paragraph after an empty line under an item numbered 10 after 9",
            u"# T\n\n"_s + items(1, 9) + u"\n   More about nine.\n10. y\n"_s, newFirst,
            u"# T\n\n1. new\n"_s + items(2, 10, 1) + u"\n    More about nine.\n10. y\n"_s},
        {"a paragraph under an item numbered 100 after 99", u"# T\n\n"_s + items(1, 99) + u"\n    More.\n"_s,
            newFirst, u"# T\n\n1. new\n"_s + items(2, 100, 1) + u"\n     More.\n"_s},
        {"indented code under an item numbered 9 after 10",
            u"# T\n\n"_s + items(1, 10) + u"\n        make all\n"_s, removal(0),
            u"# T\n\n"_s + items(1, 9, -1) + u"\n       make all\n"_s},
        {"a fenced block under an item numbered 10 after 9",
            u"# T\n\n"_s + items(1, 9) + u"   ```\n   make all\n   ```\n"_s, newFirst,
            u"# T\n\n1. new\n"_s + items(2, 10, 1) + u"    ```\n    make all\n    ```\n"_s},
        {"lazy lines under an item numbered 10 after 9",
            u"# T\n\n"_s + items(1, 9)
                + u"  more about nine\n   - a child\nmore about the child\n\n   More.\n"_s,
            newFirst,
            u"# T\n\n1. new\n"_s + items(2, 10, 1)
                + u"  more about nine\n    - a child\nmore about the child\n\n    More.\n"_s},
        // A line given back from an earlier file takes the number its list counts there.
        {"an item deleted, saved, then typed again above another", u"# T\n\n1. a\n2. b\n3. c\n"_s, removal(2),
            u"# T\n\n1. a\n2. c\n3. b\n"_s, insert(1, LineKind::numbered(), 0, u"c"_s)},
        // A joined line ends as the line it ends as did: a lone CR would meet the empty line's LF.
        {"Backspace in a file with a lone CR", u"# T\n\nA\rB\n\nC\n"_s, join(0), u"# T\n\nAB\n\nC\n"_s},
        // A new line ends as the file's lines do, also in a lone CR.
        {"a line added between lines that end in a lone CR", u"# T\r\rA\rB\r"_s,
            insert(1, LineKind::text(), 0, u"C"_s), u"# T\r\rA\rC\rB\r"_s},
        {"a line added after a last line with no break, in a file of lone CRs", u"# T\r\rA\rB"_s,
            insert(2, LineKind::bullet(), 0, u"C"_s), u"# T\r\rA\rB\r- C"_s},
        {"Backspace in a file with a lone CR, saved, then Ctrl+Z", u"# T\n\nA\rB\n\nC\n"_s, join(0),
            u"# T\n\nA\rB\n\nC\n"_s, backTo(u"# T\n\nA\rB\n\nC\n"_s)},
        // What the keys left alone between two changes to a line keeps its spelling, as it does when a
        // save comes between the changes.
        {"typing at both ends of a line with an entity", u"# T\n\ntail line &amp; more\n"_s,
            retext(0, u"the tail line &amp; more!"_s), u"# T\n\nthe tail line &amp; more!\n"_s},
        {"a word changed at each end of a line with underscores and a tag",
            u"# T\n\nFish &amp; chips and _fresh_ peas<br>today\n"_s,
            retext(0, u"Cod &amp; chips and _fresh_ peas<br>tonight"_s),
            u"# T\n\nCod &amp; chips and _fresh_ peas<br>tonight\n"_s},
        {"typing before a bold stretch and at the line's end", u"# T\n\n**Tom &amp; Jerry** and _x_ y\n"_s,
            restyle(0, {{u"Big "_s, P}, {u"Tom &amp; Jerry"_s, B}, {u" and _x_ y z"_s, P}}),
            u"# T\n\nBig **Tom &amp; Jerry** and _x_ y z\n"_s},
        {"a word deleted at the start of a to-do and a letter typed at its end",
            u"# T\n\n- [ ] a _b_ &amp; c\n"_s, retext(0, u"_b_ &amp; cd"_s),
            u"# T\n\n- [ ] _b_ &amp; cd\n"_s},
        // A title typed into a card of front matter alone is a heading, with an empty line before the
        // body and the file's last break after it, whenever the saves come.
        {"a title, Return and a body typed under front matter", front, titleAndBody,
            u"---\ntags: [a]\n---\n# Title\n\nbody\n"_s},
        {"a title typed under front matter, saved, then Return and a body", front, retitle(u"Title"_s),
            u"---\ntags: [a]\n---\n# Title\n\nbody\n"_s, insert(0, LineKind::text(), 0, u"body"_s)},
        {"a title and Return typed under front matter, saved, then a body", front,
            [](Note& note) {
                retitle(u"Title"_s)(note);
                insert(0, LineKind::text(), 0, QString())(note);
            },
            u"---\ntags: [a]\n---\n# Title\n\nbody\n"_s, retext(0, u"body"_s)},
        {"a title, Return and a body typed under front matter in CRLF", u"---\r\ntags: [a]\r\n---\r\n"_s,
            titleAndBody, u"---\r\ntags: [a]\r\n---\r\n# Title\r\n\r\nbody\r\n"_s},
        {"a title, Return and a body typed under front matter that ends the file unended",
            u"---\ntags: [a]\n---"_s, titleAndBody, u"---\ntags: [a]\n---\n# Title\n\nbody"_s},
        {"a body typed under front matter, the title left blank", front,
            insert(0, LineKind::text(), 0, u"body"_s), u"---\ntags: [a]\n---\n# \n\nbody\n"_s},
        // A style stays inside each cell of a table row.
        {"bold over a cell's end and the bar after it",
            u"# T\n\n| host | ip |\n|---|---|\n| db_01 | 10.0.0.2 |\n"_s, styleBetween(2, 5, 10, B),
            u"# T\n\n| host | ip |\n|---|---|\n| db_**01** | 10.0.0.2 |\n"_s},
        {"bold inside a web address that ends at a cell's border",
            u"# T\n\n| site | note |\n|---|---|\n| see https://example.com| up |\n"_s,
            styleBetween(2, 14, 21, B),
            u"# T\n\n| site | note |\n|---|---|\n| see **https://example.com**| up |\n"_s},
        // A line out of code is written with the kind the card shows.
        {"a fence deleted and the line it held made text", u"# T\n\n~~~\n- a\n~~~\nend\n"_s,
            [](Note& note) {
                removal(0)(note);
                retext(0, u"a"_s)(note);
            },
            u"# T\n\na\n~~~\nend\n"_s},
        // Undo after a save gives the file back byte for byte.
        {"Backspace after a backslash break, saved, then Ctrl+Z",
            u"# T\n\nRoses are red,\\\nViolets are blue\n"_s, join(0),
            u"# T\n\nRoses are red,\\\nViolets are blue\n"_s,
            backTo(u"# T\n\nRoses are red,\\\nViolets are blue\n"_s)},
        {"Backspace after a two-space break, saved, then Ctrl+Z",
            u"# T\n\nsugar is sweet  \nAnd so are you\n"_s, join(0),
            u"# T\n\nsugar is sweet  \nAnd so are you\n"_s,
            backTo(u"# T\n\nsugar is sweet  \nAnd so are you\n"_s)},
        {"Backspace in a file of mixed line ends, saved, then Ctrl+Z", u"# T\n\nRoses\r\nViolets\nend\r\n"_s,
            join(0), u"# T\n\nRoses\r\nViolets\nend\r\n"_s, backTo(u"# T\n\nRoses\r\nViolets\nend\r\n"_s)},
        {"bold that escaped underscores, saved, then Ctrl+Z", u"# T\n\nSome _em_ and __strong__\n"_s,
            styleBetween(0, 0, 9, B), u"# T\n\nSome _em_ and __strong__\n"_s,
            backTo(u"# T\n\nSome _em_ and __strong__\n"_s)},
        {"bold that escaped a tag, saved, then Ctrl+Z", u"# T\n\nPress <kbd>Ctrl</kbd> now\n"_s,
            styleBetween(0, 0, 16, B), u"# T\n\nPress <kbd>Ctrl</kbd> now\n"_s,
            backTo(u"# T\n\nPress <kbd>Ctrl</kbd> now\n"_s)},
        {"italic that escaped a star in TeX, saved, then Ctrl+Z", u"# T\n\nSo $a_1 * b_2$ holds\n"_s,
            styleBetween(0, 3, 14, I), u"# T\n\nSo $a_1 * b_2$ holds\n"_s,
            backTo(u"# T\n\nSo $a_1 * b_2$ holds\n"_s)},
        {"bold that escaped a box, saved, then Ctrl+Z", u"# T\n\n1. [ ] open\n"_s, styleBetween(0, 0, 8, B),
            u"# T\n\n1. [ ] open\n"_s, backTo(u"# T\n\n1. [ ] open\n"_s)},
        {"an item made a top-level bullet, saved, then Ctrl+Z",
            u"# T\n\n- Project\n      1. Alpha\n      2. Beta\n"_s, reshape(1, LineKind::bullet()),
            u"# T\n\n- Project\n      1. Alpha\n      2. Beta\n"_s,
            backTo(u"# T\n\n- Project\n      1. Alpha\n      2. Beta\n"_s)},
        {"an item outdented, saved, then Ctrl+Z", u"# T\n\n1. Plan\n   1. Backend\n   2. Frontend\n"_s,
            reshape(1, LineKind::numbered()), u"# T\n\n1. Plan\n   1. Backend\n   2. Frontend\n"_s,
            backTo(u"# T\n\n1. Plan\n   1. Backend\n   2. Frontend\n"_s)},
    };
    const auto expectSaved = [](const Case& c) {
        SCOPED_TRACE(c.what);
        const QString after = savedInTurn(c);
        EXPECT_EQ(visible(after), visible(c.expected));
        // The card that reads the saved file saves it as it is.
        Note again = Note::fromMarkdown(after);
        again.asRead.reset();
        EXPECT_EQ(visible(again.markdown()), visible(after));
    };
    for (const Case& c : cases)
        expectSaved(c);
    for (const Case& c : stylesOverWholePieces()) {
        expectSaved(c);
        // Other programs find every link and image where they were, with the same address and title.
        EXPECT_EQ(linkTags(otherProgramsHtml(savedInTurn(c))), linkTags(otherProgramsHtml(c.file))) << c.what;
    }
    // A CR LF is one line break: the line after it starts past both.
    const auto inCrlf = [](QString file) { return file.replace(u"\n"_s, u"\r\n"_s); };
    for (const Case& c : breaksAtParagraphEnds()) {
        expectSaved(c);
        SCOPED_TRACE("in CRLF");
        expectSaved({c.what, inCrlf(c.file), c.edit, inCrlf(c.expected), c.then});
    }
}

TEST(NoteSave, ACardWrittenAfreshKeepsStylesOutOfCodeSpansAndAddresses)
{
    // A card with no file yet (an AI tool's, or one whose file is gone) is written whole, line by line.
    for (const Case& c : stylesOverWholePieces()) {
        SCOPED_TRACE(c.what);
        Note card = Note::fromMarkdown(c.file);
        c.edit(card);
        card.source.clear();
        card.asRead.reset();
        EXPECT_EQ(visible(card.markdown()), visible(c.expected));
    }
}

TEST(NoteSave, APairOfUnitsIsFoundWhereverItStands)
{
    // Lines are searched for a pair of units eight units at a time: the pair at every place, astride
    // each eight, and the first unit alone at the end or before another.
    for (qsizetype size = 0; size <= 40; ++size) {
        for (qsizetype at = -1; at < size; ++at) {
            QString line(size, u'a');
            if (at >= 0)
                line[at] = u']';
            if (at + 1 < size)
                line[at + 1] = u':';
            for (const QString& s : {line, line + u']', line + u"]]"_s, line + u"]a]"_s}) {
                SCOPED_TRACE(s.toStdString());
                EXPECT_EQ((CardMarkdown::holdsPair<u']', u':'>(s)), s.contains(u"]:"));
            }
        }
    }
}
