/*
 * Supplies the names, order, words and pictures of the tour's lessons as stateless lookups on a
 * Lesson value. The switches have no default, so a compiler can warn about a lesson left out, and
 * a value outside the cases gives an empty string. next() and previous() step through the list
 * `all` by way of index(), while rawValue() serves both the way back from a string and the picture
 * names.
 */
#include "onboarding/Lesson.h"

#include <QStringList>

namespace pinwick::Lessons {

namespace {

using namespace std::chrono_literals;

// The sample video plan the pictures show.
QString plan()
{
    // Gives "Hook, The story, Demo and Call to action": all but the last title joined with commas,
    // then the last. Three picture descriptions use it, so they name the same cards in the same
    // order.
    const QStringList titles {QStringLiteral("Hook"), QStringLiteral("The story"), QStringLiteral("Demo"),
        QStringLiteral("Call to action")};
    return titles.mid(0, titles.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + titles.last();
}

} // namespace

// These strings are keys, not display text: fromRawValue() matches them and picture() builds names
// from them, so changing one changes both.
QString rawValue(Lesson lesson)
{
    switch (lesson) {
    case Lesson::spread:
        return QStringLiteral("spread");
    case Lesson::brainstorm:
        return QStringLiteral("brainstorm");
    case Lesson::gather:
        return QStringLiteral("gather");
    case Lesson::addToSet:
        return QStringLiteral("add-to-set");
    case Lesson::archive:
        return QStringLiteral("archive");
    case Lesson::document:
        return QStringLiteral("document");
    }
    return {};
}

// Searches with rawValue() itself, so there is no second table to keep in step. The match is
// exact: "add-to-set" is found, "Add-To-Set" gives nothing.
std::optional<Lesson> fromRawValue(const QString& raw)
{
    for (Lesson lesson : all)
        if (rawValue(lesson) == raw)
            return lesson;
    return std::nullopt;
}

// Used as a position in `all`, so the enumerators must count from 0 in the same order as that
// list.
int index(Lesson lesson)
{
    return int(lesson);
}

std::optional<Lesson> next(Lesson lesson)
{
    const int i = index(lesson) + 1;
    // Checked before the list is read; the size is cast so that both sides are signed.
    if (i >= int(all.size()))
        return std::nullopt;
    return all[i];
}

std::optional<Lesson> previous(Lesson lesson)
{
    const int i = index(lesson) - 1;
    // The first lesson gives -1 here, which must not reach the subscript.
    if (i < 0)
        return std::nullopt;
    return all[i];
}

QString title(Lesson lesson)
{
    switch (lesson) {
    case Lesson::spread:
        return QStringLiteral("Spread a batch of cards");
    case Lesson::brainstorm:
        return QStringLiteral("Think on your desktop");
    case Lesson::gather:
        return QStringLiteral("Gather to clear your desk");
    case Lesson::addToSet:
        return QStringLiteral("Add a new card to the set");
    case Lesson::archive:
        return QStringLiteral("Done with the video? Archive it");
    case Lesson::document:
        return QStringLiteral("Ready to write? Make a document");
    }
    return {};
}

QString text(Lesson lesson)
{
    switch (lesson) {
    case Lesson::spread:
        return QStringLiteral(
            "Click Spread on the stack, pick cells, then click Spread under them. A blank card "
            "lands on each cell.");
    case Lesson::brainstorm:
        return QStringLiteral("Take making a video as an example. Brainstorm its production with a card per "
                              "angle, like the hook, the story and the demo.");
    case Lesson::gather:
        return QStringLiteral(
            "Click Spread to gather the set into the stack, out of sight, so you can focus on "
            "something else. Click it again to bring every card back.");
    case Lesson::addToSet:
        return QStringLiteral("Make a card with +. While a set is out, click the Spread grid on it, and it "
                              "gathers and comes back with the rest.");
    case Lesson::archive:
        return QString::fromUtf16(u"Choose Manage Cards\u2026 from \u22EF, tick the cards and click Archive. "
                                  u"They're kept, just out of your way.");
    case Lesson::document:
        return QString::fromUtf16(
            u"In Manage Cards, tick the cards and click Make Document\u2026 Put them in "
            u"order, name it, and save as Word or Markdown.");
    }
    return {};
}

LessonPicture picture(Lesson lesson)
{
    // The one lesson with timed frames: it opens on the brainstorm lesson's picture for 1200 ms,
    // has the click for 500 ms, and names the gathered desk as its last picture.
    if (lesson == Lesson::gather)
        return LessonPicture::animated(
            {{QStringLiteral("Lesson-brainstorm"), 1200ms}, {QStringLiteral("Lesson-gather-click"), 500ms}},
            QStringLiteral("Lesson-gather"));
    // For example, addToSet gives "Lesson-add-to-set".
    return LessonPicture::still(QStringLiteral("Lesson-") + rawValue(lesson));
}

// Says in words what picture() shows, so a changed picture needs its text changed here too.
QString pictureDescription(Lesson lesson)
{
    switch (lesson) {
    case Lesson::spread:
        return QStringLiteral("The stack with the Spread picker open under its ribbon. Four cells around the "
                              "stack are picked, and the button under them reads Spread 4.");
    case Lesson::brainstorm:
        return QStringLiteral("A video plan spread out around the stack: ") + plan()
            + QStringLiteral(", each with its Spread grid filled. The stack shows Title ideas.");
    // The counts follow from plan(): with its four cards out the stack reads 1, and gathered it
    // reads 5. Another title there would change these numbers.
    case Lesson::gather:
        return QStringLiteral(
            "Before: the video plan's cards out around the stack, whose count reads 1. Then "
            "Spread on the stack's ribbon is clicked. After: only the stack is left, and its "
            "count reads 5.");
    case Lesson::addToSet:
        return QStringLiteral("The video plan around the stack, and a new card, B-roll ideas, beside it. The "
                              "pointer is on the new card's Spread grid, and its tooltip reads Add to set.");
    case Lesson::archive:
        return QStringLiteral("Manage Cards on Current with ") + plan()
            + QStringLiteral(" ticked, and Archive among the buttons under the list.");
    case Lesson::document:
        return QStringLiteral("The Make Document sheet over Manage Cards, titled Video script, with ")
            + plan() + QStringLiteral(" in that order.");
    }
    return {};
}

} // namespace pinwick::Lessons
