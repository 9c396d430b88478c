/*
 * Converts card colours to their stored words and back through one table indexed by the enum's
 * value, so the table must keep the enum's order.
 */
#include "model/CardColor.h"

namespace pinwick {

namespace {
const char16_t* const names[] = {u"Clay", u"Amber", u"Olive", u"Sage", u"Teal", u"Slate", u"Plum", u"Rose"};
}

QString CardColors::rawValue(CardColor color)
{
    return QString::fromUtf16(names[int(color)]);
}

std::optional<CardColor> CardColors::named(QStringView name)
{
    for (CardColor color : allCases) {
        if (name.compare(QStringView(names[int(color)]), Qt::CaseInsensitive) == 0)
            return color;
    }
    return std::nullopt;
}

} // namespace pinwick
