// Card files written by other programs: any bytes, read, then written as the
// card writes a note of its own, and saved over after an edit the card view
// could report. Each must read back as the card has it.
//
// The input is the file's text, with the edits taken from its last bytes, so
// that a plain Markdown file is a seed as it stands. Files the card was saved
// as before come first, each ended by the two bytes 1E 1D: a save writes a
// line an edit brings back as one of them had it, and an edit may be Ctrl+Z
// back to one of them. The card brought back as read is saved too.
#include "FuzzChecks.h"
#include "model/FilePatch.h"
#include "model/NoteReader.h"
#include "model/NoteWriter.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string_view>
#include <utility>

using namespace pinwick;

namespace {

// Pieces of the grammar, to make the text an edit types.
constexpr std::array pieces = {u"*", u"**", u"***", u"\\", u"\\*", u"_", u"__", u"`", u"```", u"~~~", u"#",
    u"> ", u"- ", u"* ", u"+ ", u"[ ] ", u"[x] ", u"1. ", u"2) ", u"    ", u"\t", u" ", u"a", u"bc", u"😀",
    u"<a:b>", u"https://a", u"&amp;", u"|", u"---", u"="};

struct Typed {
    QString text;
    Style style;
};

// A run's text and style, taken from the end of the input.
Typed consumeTyped(FuzzedDataProvider& input)
{
    Typed typed;
    for (int n = input.ConsumeIntegralInRange(0, 5); n > 0; --n)
        typed.text += QString::fromUtf16(pieces[input.ConsumeIntegralInRange<size_t>(0, pieces.size() - 1)]);
    typed.style = Style {input.ConsumeIntegralInRange<std::uint8_t>(0, 3)};
    return typed;
}

LineKind consumeKind(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return LineKind::bullet();
    case 1:
        return LineKind::numbered();
    case 2:
        return LineKind::todo(false);
    case 3:
        return LineKind::todo(true);
    default:
        return LineKind::text();
    }
}

// One edit as the card view reports it: a line typed in, styled, added,
// taken away or given another kind, or the title changed.
struct Edit {
    int what = 0;
    bool back = false; // Ctrl+Z back to an earlier file, when there is one
    size_t line = 0;
    size_t at = 0;
    Typed typed;
    Typed more;
    LineKind kind;
    int level = 0;
};

Edit consumeEdit(FuzzedDataProvider& input)
{
    Edit edit;
    // One byte, as ConsumeIntegralInRange(0, 5) takes it: an older seed reads as it did.
    const auto what = input.ConsumeIntegral<std::uint8_t>();
    edit.what = what % 6;
    edit.back = what / 6 % 4 == 3;
    edit.line = input.ConsumeIntegral<std::uint16_t>();
    edit.at = input.ConsumeIntegral<std::uint16_t>();
    edit.typed = consumeTyped(input);
    edit.more = consumeTyped(input);
    edit.kind = consumeKind(input);
    edit.level = input.ConsumeIntegralInRange(0, 2);
    return edit;
}

// `from`: for each body line, the line of the note it was, or -1 for a line added.
void apply(const Edit& edit, Note& note, QList<qsizetype>& from, const QStringList& earlier)
{
    if (edit.back && !earlier.isEmpty()) {
        const Note was = Note::fromMarkdown(earlier[qsizetype(edit.line % size_t(earlier.size()))]);
        note.header = was.header;
        note.body = was.body;
        from = QList<qsizetype>(note.body.size(), -1);
        return;
    }
    if (edit.what == 5) {
        note.header.insert(qsizetype(edit.at % size_t(note.header.size() + 1)), edit.typed.text);
        return;
    }
    if (edit.what == 2 || note.body.isEmpty()) {
        const qsizetype k = qsizetype(edit.line % size_t(note.body.size() + 1));
        note.body.insert(k,
            Line({edit.kind, Level {edit.level}},
                {{edit.typed.text, edit.typed.style}, {edit.more.text, Style::plain}}));
        from.insert(k, -1);
        return;
    }
    const qsizetype k = qsizetype(edit.line % size_t(note.body.size()));
    const Line& line = note.body[k];
    switch (edit.what) {
    case 0: {
        // Text typed at a place in the line, in a style of its own.
        QList<Run> runs;
        const qsizetype at = qsizetype(edit.at % size_t(line.text().size() + 1));
        qsizetype start = 0;
        bool placed = false;
        line.forEachRun([&](QStringView run, Style style) {
            const qsizetype end = start + run.size();
            if (!placed && at <= end) {
                runs.append({run.first(at - start).toString(), style});
                runs.append({edit.typed.text, edit.typed.style});
                runs.append({run.sliced(at - start).toString(), style});
                placed = true;
            } else {
                runs.append({run.toString(), style});
            }
            start = end;
        });
        if (!placed)
            runs.append({edit.typed.text, edit.typed.style});
        note.body[k] = Line(line.shape(), runs);
        break;
    }
    case 1: {
        // A stretch of the line restyled.
        const qsizetype size = line.text().size();
        qsizetype from = qsizetype(edit.at % size_t(size + 1));
        qsizetype to = qsizetype(edit.line / 7 % size_t(size + 1));
        if (from > to)
            std::swap(from, to);
        QList<Run> runs;
        qsizetype start = 0;
        line.forEachRun([&](QStringView run, Style style) {
            for (qsizetype i = 0; i < run.size(); ++i) {
                const Style s = start + i >= from && start + i < to ? edit.typed.style : style;
                runs.append({QString(run[i]), s});
            }
            start += run.size();
        });
        note.body[k] = Line(line.shape(), runs);
        break;
    }
    case 3:
        note.body.removeAt(k);
        from.removeAt(k);
        break;
    default:
        note.body[k] = Line({edit.kind, Level {edit.level}}, line.runs());
        break;
    }
}

// A line for messages: kind, level and runs.
QString described(const Line& line)
{
    QString s = QStringLiteral("%1@%2").arg(int(line.shape().kind.which())).arg(line.shape().level.rawValue);
    line.forEachRun([&s](QStringView run, Style style) {
        s += QStringLiteral(" «%1»/%2").arg(run.toString()).arg(style.rawValue);
    });
    return s;
}

QString visible(QString text)
{
    return text.replace(QChar(0), QStringLiteral("\\0")).replace(u'\r', QStringLiteral("\\r\r"));
}

// An edit saved over `file`, as `saved`, reads back as the card has it.
void checkSave(const QString& file, const Note& edited, const QString& saved)
{
    const Note back = Note::fromMarkdown(saved);
    const Note card = CardMarkdown::asFileReads(edited);
    if (back.header != card.header || back.body.size() != card.body.size()) {
        std::fprintf(stderr, "--- file ---\n%s\n--- saved after the edit ---\n%s\n--- title ---\n%s\n%s\n",
            qPrintable(visible(file)), qPrintable(visible(saved)), qPrintable(back.header),
            qPrintable(card.header));
        fuzz::check(back.header == card.header, "a saved title reads back differently");
        fuzz::fail("a save adds or loses lines");
    }
    // Every line reads back as the card has it, copied or written, in code or not; but a line the save
    // copied from the file that a changed fence reads anew as code, or out of code, and a text line it
    // indented otherwise to keep it under its item or in its code block: the card reads it so from its
    // bytes.
    const auto fencedLines = [](const QString& text) {
        QList<std::pair<QStringView, bool>> lines;
        CardMarkdown::BodyReader reader(true);
        for (const CardMarkdown::FileLine& line : CardMarkdown::fileLines(text).body)
            lines.append({line.text, reader.read(line.text).fenced});
        return lines;
    };
    const auto was = fencedLines(file);
    const auto now = fencedLines(saved);
    QString lineNotes;
    for (qsizetype k = 0; k < back.body.size(); ++k) {
        // Code keeps the spaces at its end.
        if (back.body[k] == card.body[k] || back.body[k] == edited.body[k])
            continue;
        const QStringView rest = CardMarkdown::indentation(back.body[k].text()).rest;
        if (back.body[k].shape() == edited.body[k].shape() && edited.body[k].shape().kind.isText()
            && rest == CardMarkdown::indentation(edited.body[k].text()).rest)
            continue;
        const qsizetype at = k + now.size() - back.body.size();
        const bool anew
            = at >= 0 && at < now.size() && std::any_of(was.begin(), was.end(), [&](const auto& line) {
                  return line.first == now[at].first && line.second != now[at].second;
              });
        if (anew)
            continue;
        lineNotes += QStringLiteral("line %1 reads back as %2, the card has %3\n")
                         .arg(k)
                         .arg(described(back.body[k]), described(card.body[k]));
    }
    if (lineNotes.isEmpty())
        return;
    // Shown beside the input that did it.
    std::fprintf(stderr, "--- file ---\n%s\n--- saved after the edit ---\n%s\n%s", qPrintable(visible(file)),
        qPrintable(visible(saved)), qPrintable(lineNotes));
    fuzz::fail("a line reads back differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    QList<Edit> edits;
    for (int n = input.ConsumeIntegralInRange(1, 3); n > 0; --n)
        edits.append(consumeEdit(input));
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    // The earlier files, oldest first, then the file.
    QStringList earlier;
    std::string_view rest = bytes;
    for (size_t end = rest.find("\x1e\x1d"); end != std::string_view::npos; end = rest.find("\x1e\x1d")) {
        earlier.append(QString::fromUtf8(rest.data(), qsizetype(end)));
        rest.remove_prefix(end + 2);
    }
    const QString text = QString::fromUtf8(rest.data(), qsizetype(rest.size()));

    const Note note = Note::fromMarkdown(text);
    for (const Line& line : note.body)
        fuzz::checkLine(line);
    fuzz::check(Note::tidied(note.body) == note.body, "read levels are not tidy");

    // The card's own form of the note reads back as the note, and writes the same file again.
    const Note own {note.header, note.body};
    const QString written = own.markdown();
    const Note again = Note::fromMarkdown(written);
    // Code keeps the spaces at its end.
    const auto readsAs = [](const Note& back, const Note& card) {
        const Note reads = CardMarkdown::asFileReads(card);
        if (back.header != card.header || back.body.size() != card.body.size())
            return false;
        for (qsizetype k = 0; k < back.body.size(); ++k) {
            if (back.body[k] != card.body[k] && back.body[k] != reads.body[k])
                return false;
        }
        return true;
    };
    if (!readsAs(again, own)) {
        const Note expected = CardMarkdown::asFileReads(own);
        QString lines;
        for (qsizetype k = 0; k < again.body.size() && k < expected.body.size(); ++k) {
            if (again.body[k] != expected.body[k])
                lines
                    += described(again.body[k]) + QStringLiteral(" / ") + described(expected.body[k]) + u'\n';
        }
        std::fprintf(stderr, "--- written ---\n%s\n%s", qPrintable(visible(written)), qPrintable(lines));
        fuzz::fail("a written note reads back differently");
    }
    fuzz::check(
        Note {again.header, again.body}.markdown() == written, "a note writes differently the second time");

    // An edit saved over the file reads back as the card has it, the earlier files known as the store
    // knows them.
    Note edited {note.header, note.body};
    QList<qsizetype> from(note.body.size());
    std::iota(from.begin(), from.end(), 0);
    for (const Edit& edit : edits)
        apply(edit, edited, from, earlier);
    edited.body = Note::tidied(edited.body);
    edited.source = note.source;
    edited.earlier = earlier;
    edited.earlierReads = std::make_shared<CardMarkdown::EarlierReads>();
    const QString saved = edited.markdown();
    checkSave(text, edited, saved);

    // Ctrl+Z back to the card as read, saved over that, with the files before as the store keeps
    // them: the file as read, and the file saved over last.
    Note undone {note.header, note.body};
    undone.source = saved;
    undone.earlier = earlier;
    undone.earlier << text << saved;
    undone.earlierReads = edited.earlierReads;
    checkSave(saved, undone, undone.markdown());
    return 0;
}
