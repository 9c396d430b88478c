// Where the caret goes when another desk's text replaces the card's under it.

#include "card/CaretPlace.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace pinwick {

void PrintTo(const EditorText::Place& place, std::ostream* os)
{
    *os << "{" << place.paragraph << ", " << place.offset << "}";
}

namespace {

Note noteOf(const QString& markdown)
{
    return Note::fromMarkdown(markdown);
}

// Another desk's text taken in under the caret: the caret stays by the user's own words, never inside
// the other desk's.
TEST(CaretPlace, TheCaretKeepsToTheUsersOwnWords)
{
    const struct {
        const char* what;
        QString before;
        EditorText::Place caret;
        QString after;
        EditorText::Place expected;
    } cases[] = {
        {"the other desk's word in place of the last one typed", u"# Plan\n- base a9\n"_s, {1, 7},
            u"# Plan\n- base b20\n"_s, {1, 8}},
        {"the desk's own word back in place of the other desk's", u"# Plan\n- base b20\n"_s, {1, 8},
            u"# Plan\n- base a9\n"_s, {1, 7}},
        {"a line of theirs below", u"# Plan\n- one\n- two\n"_s, {1, 3}, u"# Plan\n- one\n- theirs\n- two\n"_s,
            {1, 3}},
        {"words of theirs before the caret", u"# Plan\n- one two\n"_s, {1, 7}, u"# Plan\n- one six two\n"_s,
            {1, 11}},
        {"a line above removed", u"# Plan\n- zero\n- one\n"_s, {2, 3}, u"# Plan\n- one\n"_s, {1, 3}},
        {"the caret inside words that changed", u"# Plan\n- abc\n"_s, {1, 1}, u"# Plan\n- xyz\n"_s, {1, 3}},
        {"only a shape changed", u"# Plan\n- one\n"_s, {1, 2}, u"# Plan\n- [ ] one\n"_s, {1, 2}},
        {"the other desk's letter after the word the caret ends", u"# Plan\n- base a2\n"_s, {1, 7},
            u"# Plan\n- base a21\n"_s, {1, 8}},
        {"the same with words after it", u"# Plan\n- base a2\n"_s, {1, 7}, u"# Plan\n- base a21 b5\n"_s,
            {1, 8}},
        {"a caret the user put inside a word stays there", u"# Plan\n- base abc\n"_s, {1, 6},
            u"# Plan\n- base abc more\n"_s, {1, 6}},
        // The other desk saved between two words: its next word comes after the space, so a caret that
        // ended a word ends the last word that came in.
        {"a version ending in a space in place of the caret's word", u"# Plan\n- start b16 b17 a1\n"_s,
            {1, 13}, u"# Plan\n- start a1 a20 \n"_s, {1, 12}},
        {"the same with a caret after a space", u"# Plan\n- start b16 b17 \n"_s, {1, 14},
            u"# Plan\n- start a1 a20 \n"_s, {1, 13}},
        // Characters of two UTF-16 units.
        {"an emoji typed right after the caret's word", u"# Plan\n- hi\n"_s, {1, 2}, u"# Plan\n- hi😀\n"_s,
            {1, 2}},
        {"a letter typed right after an emoji", u"# Plan\n- hi😀\n"_s, {1, 4}, u"# Plan\n- hi😀x\n"_s, {1, 4}},
        {"a letter of two units after the caret's word of them", u"# Plan\n- base a𠀀\n"_s, {1, 8},
            u"# Plan\n- base a𠀀𠀁\n"_s, {1, 10}},
        {"a word of two-unit letters in place of the caret's", u"# Plan\n- base 𠀀𠀀 x\n"_s, {1, 9},
            u"# Plan\n- base 𠀁 x\n"_s, {1, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caretAfterReplacing(noteOf(c.before), noteOf(c.after), c.caret), c.expected) << c.what;
}

// The other desk's versions arriving one after another while the user pauses, then the user's next
// word typed at the caret: it never touches a word the user did not type.
TEST(CaretPlace, TheUsersNextWordNeverTouchesAnotherDesksWord)
{
    const struct {
        const char* what;
        QString line;
        qsizetype caret;
        QStringList versions;
        QString typed;
        QString expected;
    } cases[] = {
        {"a version saved between two words, then the next word", u"start b16 b17 a1"_s, 13,
            {u"start a1 a20 "_s, u"start a1 a20 a21"_s}, u" b18"_s, u"start a1 a20 b18 a21"_s},
        {"the other desk's letters after the caret's word", u"base a2"_s, 7,
            {u"base a21"_s, u"base a21 a22"_s}, u" b5"_s, u"base a21 b5 a22"_s},
        {"the other desk's words after the caret's word", u"base b17"_s, 8,
            {u"base b17 a21"_s, u"base b17 a21 a22"_s}, u" b18"_s, u"base b17 b18 a21 a22"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Note shown = noteOf(u"# Plan\n- "_s + c.line + u'\n');
        EditorText::Place caret {1, c.caret};
        for (const QString& version : c.versions) {
            const Note next = noteOf(u"# Plan\n- "_s + version + u'\n');
            ASSERT_EQ(next.body.first().text(), version) << "the line as the card holds it";
            caret = caretAfterReplacing(shown, next, caret);
            shown = next;
        }
        ASSERT_EQ(caret.paragraph, 1);
        QString line = shown.body.first().text();
        line.insert(caret.offset, c.typed);
        EXPECT_EQ(line, c.expected);
    }
}

} // namespace
} // namespace pinwick
