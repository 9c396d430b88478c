/*
 * Builds tour lines and turns them into speech. The constructors that take content pass it through
 * append, which keeps the runs normalised, and spoken relies on that: the text after a chip is one
 * whole run.
 */
#include "onboarding/TourLine.h"

namespace pinwick {

namespace {

QStringView withoutLeadingSpaces(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i);
}

} // namespace

TourLine::TourLine(const QList<Run>& runs)
{
    for (const Run& run : runs)
        append(run);
}

TourLine::TourLine(std::initializer_list<Piece> pieces)
{
    for (const Piece& piece : pieces)
        append(piece.run());
}

TourLine::TourLine(const char16_t* text)
    : TourLine(QString::fromUtf16(text))
{ }

TourLine::TourLine(const QString& text)
{
    append(Text {text});
}

// Adding "Click ", "" and "here" leaves the single run "Click here". Chips and keys are stored as
// they come, even side by side.
void TourLine::append(const Run& run)
{
    if (const Text* text = std::get_if<Text>(&run)) {
        if (text->text.isEmpty())
            return;
        if (!m_runs.isEmpty()) {
            if (Text* last = std::get_if<Text>(&m_runs.last())) {
                last->text += text->text;
                return;
            }
        }
    }
    m_runs.append(run);
}

QString TourLine::spoken() const
{
    QString result;
    bool trimNext = false;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const Run& run = m_runs[i];
        if (const Key* key = std::get_if<Key>(&run)) {
            result += key->text;
        } else if (const Chip* chip = std::get_if<Chip>(&run)) {
            // "chip More, more text": the following words already say the glyph's name.
            const QString name = Glyphs::spoken(chip->glyph);
            const Text* next = i + 1 < m_runs.size() ? std::get_if<Text>(&m_runs[i + 1]) : nullptr;
            // The name is left to the following text, which then loses its leading spaces: chip
            // More before " More, again" is spoken as "More, again". The match is case-sensitive,
            // so before " more" the name is spoken as well.
            if (next && withoutLeadingSpaces(next->text).startsWith(name))
                trimNext = true;
            else
                result += name;
        } else {
            const QString& text = std::get<Text>(run).text;
            result += trimNext ? withoutLeadingSpaces(text) : QStringView(text);
            trimNext = false;
        }
    }
    return result;
}

} // namespace pinwick
