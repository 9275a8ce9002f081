#include "base/gb18030.h"

namespace idwatch::gb18030 {

const std::array<char16_t, kPlaneCodes>& PlanePoints() {
  static const std::array<char16_t, kPlaneCodes> points = [] {
    std::array<char16_t, kPlaneCodes> filled{};
    for (const table::FourByteRange& range : table::kFourByteRanges) {
      for (std::uint32_t k = 0; k < range.count; ++k) {
        filled[range.firstNumber + k] = static_cast<char16_t>(range.firstPoint + k);
      }
    }
    return filled;
  }();
  return points;
}

std::span<const table::MovedCharacter> MovedCharacters() { return table::kMovedCharacters; }

}  // namespace idwatch::gb18030
