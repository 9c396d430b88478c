#pragma once

namespace pinwick {

// Where a tour begins.
enum class TourStart { firstPage, lastPage };

} // namespace pinwick
