/*
 * Turns the JSON members of a card sent by an AI tool into a checked card, or into a refusal that
 * has a fixed reply. parse checks the types and the color first, then the size of the text as
 * sent, and only then cleans the text and folds the title into one line. An accepted card can be
 * turned back into JSON members or into a note.
 */
#include "handoff/AddCard.h"

#include "text/Text.h"

#include <QStringList>

namespace pinwick {

namespace {

// Line breaks go, each piece is trimmed of spaces and tabs, the pieces left are joined by one space.
QString oneLine(QStringView title)
{
    // Empty pieces are skipped so that blank lines add no extra spaces: "a", a blank line and " b"
    // become "a b".
    QStringList pieces;
    for (QStringView piece : text::splitLines(title)) {
        const QStringView trimmed = text::trimSpacesAndTabs(piece);
        if (!trimmed.isEmpty())
            pieces.append(trimmed.toString());
    }
    return pieces.join(QLatin1Char(' '));
}

// NUL and the C0 controls other than the tab and the line breaks (which make lines).
bool isDroppedControl(char16_t u)
{
    // The range 0x0A to 0x0D holds line feed, vertical tab, form feed and carriage return.
    return u < 0x20 && u != u'\t' && !(u >= 0x0A && u <= 0x0D);
}

bool isLoneSurrogateAt(QStringView s, qsizetype i)
{
    // A high half needs a low half right after it, and a low half needs a high one right before
    // it. At either end of the text the missing neighbour makes it lone.
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u))
        return i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode());
    return QChar::isLowSurrogate(u) && (i == 0 || !QChar::isHighSurrogate(s[i - 1].unicode()));
}

bool needsCleaning(QStringView s, qsizetype i)
{
    const char16_t u = s[i].unicode();
    return u < 0x20 ? isDroppedControl(u) : QChar::isSurrogate(u) && isLoneSurrogateAt(s, i);
}

// Text as an AI tool sent it, made fit for a card file: control bytes go, and half a surrogate pair
// becomes U+FFFD, as it would in the file name.
QString cleaned(const QString& text)
{
    const QStringView s(text);
    qsizetype i = 0;
    // Text that needs no change is returned as it is. Otherwise the part before the first bad unit
    // is copied whole, and the loop below goes on from there.
    while (i < s.size() && !needsCleaning(s, i))
        ++i;
    if (i == s.size())
        return text;
    QString result;
    result.reserve(s.size());
    result.append(s.first(i));
    for (; i < s.size(); ++i) {
        // A dropped control takes neither branch and adds nothing: "a", NUL, "b" becomes "ab".
        if (!needsCleaning(s, i))
            result.append(s[i]);
        else if (QChar::isSurrogate(s[i].unicode()))
            result.append(QChar(QChar::ReplacementCharacter));
    }
    return result;
}

} // namespace

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A pair is one character of four bytes, and the extra step keeps its low half from
            // being counted again. By these branches "é" counts 2 and "€" counts 3.
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate is written as U+FFFD
    }
    return bytes;
}

std::variant<AddCard, AddCard::Refusal> AddCard::parse(const QJsonObject& members)
{
    const QJsonValue title = members.value(QLatin1String("title"));
    // A missing member reads as undefined, so it is refused here just like a number or null.
    if (!title.isString())
        return Refusal::noTitle;

    QString body;
    const QJsonValue bodyValue = members.value(QLatin1String("body"));
    // A missing or null body means an empty one; a value of another type is refused.
    if (bodyValue.isString())
        body = bodyValue.toString();
    else if (!bodyValue.isUndefined() && !bodyValue.isNull())
        return Refusal::bodyNotText;

    std::optional<CardColor> color;
    const QJsonValue colorValue = members.value(QLatin1String("color"));
    if (colorValue.isString()) {
        // An unknown color name is refused, not ignored; only a missing or null color means that
        // none was chosen.
        color = CardColors::named(colorValue.toString());
        if (!color)
            return Refusal::badColor;
    } else if (!colorValue.isUndefined() && !colorValue.isNull())
        return Refusal::badColor;

    const QString sentTitle = title.toString();
    // Measured before cleaning, so control characters that will be dropped still count. Exactly
    // 1,000,000 bytes pass, and one more is refused.
    if (utf8Length(sentTitle) + utf8Length(body) > byteLimit)
        return Refusal::tooLong;

    // Cleaning comes before the test for emptiness, so a title of nothing but control characters
    // and blanks is refused like a missing one.
    QString line = oneLine(cleaned(sentTitle));
    if (line.isEmpty())
        return Refusal::noTitle;
    return AddCard {std::move(line), cleaned(body), color};
}

ToolReply AddCard::reply(Refusal refusal)
{
    switch (refusal) {
    case Refusal::noTitle:
        return {QStringLiteral(
                    "A card needs a title: pass title as a string with some text in it. Nothing was saved."),
            true};
    case Refusal::bodyNotText:
        return {QStringLiteral("The body must be a string of Markdown. Nothing was saved."), true};
    case Refusal::badColor: {
        // Built from allCases, so the reply names the same colors the program lists.
        QStringList names;
        for (CardColor c : CardColors::allCases)
            names.append(CardColors::rawValue(c));
        return {QStringLiteral("The color must be one of ") + names.join(QStringLiteral(", "))
                + QStringLiteral(", or left out for a random one. Nothing was saved."),
            true};
    }
    case Refusal::tooLong:
        return {
            QStringLiteral(
                "The card is too long: its title and body together pass Pinwick's limit of 1,000,000 bytes. "
                "Nothing was saved."),
            true};
    }
    return {QString(), true};
}

Note AddCard::note() const
{
    QList<QStringView> lines = text::splitLines(body);
    // Drops at most one empty line at the end, such as a closing line break can leave; further
    // blank lines are passed on.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return Note {title, Note::tidied(Note::bodyLines(lines))};
}

QJsonObject AddCard::arguments() const
{
    QJsonObject members {{QLatin1String("title"), title}, {QLatin1String("body"), body}};
    // Left out when no color was chosen, which parse reads back as no choice.
    if (color)
        members.insert(QLatin1String("color"), CardColors::rawValue(*color));
    return members;
}

} // namespace pinwick
