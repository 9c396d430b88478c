/*
 * Deals by stepping the state, mixing a copy of it and using the result to index the colours still
 * allowed.
 */
#include "model/ColorDealer.h"

#include <QRandomGenerator>

#include <vector>

namespace pinwick {

ColorDealer ColorDealer::fresh()
{
    return ColorDealer {QRandomGenerator::system()->generate64(), std::nullopt};
}

CardColor ColorDealer::deal()
{
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    std::vector<CardColor> candidates;
    for (CardColor c : CardColors::allCases) {
        // An empty last differs from every colour, so the first deal chooses among eight and later
        // ones among seven.
        if (c != last)
            candidates.push_back(c);
    }
    const CardColor dealt = candidates[z % candidates.size()];
    last = dealt;
    return dealt;
}

} // namespace pinwick
