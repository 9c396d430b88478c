#pragma once

class QStyle;

namespace pinwick {

// The look of a card's slim scroll bar: a 6-point track with no arrows, a
// rounded translucent handle at least 16 points long, nothing else drawn.
// One style serves every card; style sheets would be parsed card by card.
QStyle* slimScrollStyle();

} // namespace pinwick
