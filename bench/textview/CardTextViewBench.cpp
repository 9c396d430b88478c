// What one keystroke costs in a card: the edit path (chips, level tidy,
// restyle, reading the note back) beside a plain QTextEdit typing into the
// same document without any of it.

#include "editor/CardTextView.h"
#include "editor/EditorText.h"
#include "support/Compare.h"
#include "support/OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

Note card(int lines)
{
    Note note {u"A card"_s, {}};
    for (int i = 0; i < lines; ++i) {
        const LineKind kind = i % 3 == 0 ? LineKind::todo(i % 2 == 0) : LineKind::bullet();
        note.body.append(
            Line({kind, {i % 2}}, {{u"some words "_s, Style::plain}, {u"{new} here"_s, Style::bold}}));
    }
    note.body = Note::tidied(note.body);
    return note;
}

// Types a letter and takes it back: two edits per iteration.
template <typename Editor> void typeAndErase(benchmark::State& state, Editor& editor)
{
    QTextCursor caret = editor.textCursor();
    caret.setPosition(editor.document()->findBlockByNumber(1).position() + 3);
    editor.setTextCursor(caret);
    for (auto _ : state) {
        QTest::keyClick(&editor, Qt::Key_A);
        QTest::keyClick(&editor, Qt::Key_Backspace);
    }
}

void cardTextView(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    CardTextView view;
    view.resize(320, 480);
    view.show();
    view.show(card(int(state.range(0))));
    int published = 0;
    view.onChange = [&](const Note&) { ++published; };
    typeAndErase(state, view);
    benchmark::DoNotOptimize(published);
}

void plainTextEdit(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTextEdit edit;
    edit.resize(320, 480);
    edit.show();
    edit.setUndoRedoEnabled(false);
    EditorText::show(*edit.document(), card(int(state.range(0))), EditorStyle::standard());
    typeAndErase(state, edit);
}

} // namespace

// Each size beside its reference, repeated, the least disturbed run kept:
// the machine may be busy with other work while this runs.
void sized(benchmark::internal::Benchmark* b, int lines)
{
    b->Arg(lines)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ComputeStatistics("min", bench::least);
}
BENCHMARK(cardTextView)->Apply([](auto* b) { sized(b, 20); });
BENCHMARK(plainTextEdit)->Apply([](auto* b) { sized(b, 20); });
BENCHMARK(cardTextView)->Apply([](auto* b) { sized(b, 100); });
BENCHMARK(plainTextEdit)->Apply([](auto* b) { sized(b, 100); });
BENCHMARK(cardTextView)->Apply([](auto* b) { sized(b, 400); });
BENCHMARK(plainTextEdit)->Apply([](auto* b) { sized(b, 400); });

namespace {
const bool compared = bench::compare("keystroke pair, 20 lines", "cardTextView/20/repeats:5",
                          "plainTextEdit/20/repeats:5", bench::Figure::timePerIteration, "at most 2")
    && bench::compare("keystroke pair, 100 lines", "cardTextView/100/repeats:5",
        "plainTextEdit/100/repeats:5", bench::Figure::timePerIteration, "at most 2")
    && bench::compare("keystroke pair, 400 lines", "cardTextView/400/repeats:5",
        "plainTextEdit/400/repeats:5", bench::Figure::timePerIteration, "at most 2")
    && bench::compare("keystroke pair: 400 lines vs 20", "cardTextView/400/repeats:5",
        "cardTextView/20/repeats:5", bench::Figure::timePerIteration, "near the plain QTextEdit's own growth")
    && bench::compare("plain QTextEdit: 400 lines vs 20", "plainTextEdit/400/repeats:5",
        "plainTextEdit/20/repeats:5", bench::Figure::timePerIteration, "the reference for the line above");
} // namespace
