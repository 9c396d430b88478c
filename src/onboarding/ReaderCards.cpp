/*
 * Carries the followed cards from one desk state to the next: a newly arrived card takes over,
 * otherwise the current one stays for as long as it is out.
 */
#include "onboarding/ReaderCards.h"

#include "onboarding/TourFacts.h"

namespace pinwick {

QList<CardID> ReaderCards::all() const
{
    QList<CardID> result;
    if (popped)
        result.append(*popped);
    if (made)
        result.append(*made);
    return result;
}

ReaderCards ReaderCards::updated(const TourFacts& from, const TourFacts& to) const
{
    auto next
        = [&](const QList<CardID>& fresh, const std::optional<CardID>& current) -> std::optional<CardID> {
        if (!fresh.isEmpty())
            return fresh.first();
        // Looks in out, not in loose, so a card that joins the spread set is still followed.
        if (current && to.out.contains(*current))
            return current;
        return std::nullopt;
    };
    return ReaderCards {next(to.popped(from), popped), next(to.made(from), made)};
}

} // namespace pinwick
