/*
 * Decides which desk commands end an enlargement, from the command's type alone and not its
 * contents.
 */
#include "desk/Enlarged.h"

#include <type_traits>

namespace pinwick {

bool Enlarged::ends(const Command& command)
{
    return std::
        visit(
            [](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                using namespace commands;
                // A type not listed here, including one newly added to Command, gives false and so
                // keeps the enlargement.
                return std::is_same_v<
                           T, New> || std::is_same_v<T, ReturnToStack> || std::is_same_v<T, Move> || std::is_same_v<T, Delete> || std::is_same_v<T, SpreadOnto> || std::is_same_v<T, Resize> || std::is_same_v<T, Restore> || std::is_same_v<T, Pop> || std::is_same_v<T, Spread>;
            },
            command);
}

} // namespace pinwick
