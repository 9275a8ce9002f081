#include "base/cp936_windows_mappings.h"

#include <cstdint>

// The runs were read off the Windows converter code by code and hold exactly
// the codes where glibc's CP936 gives no result.

namespace idwatch::cp936 {
namespace {

// `count` consecutive two-byte codes from `first` (stepping over trail 7F and
// on to the next lead after trail FE) map to consecutive units from `unit`.
struct PrivateUseRun {
  std::uint16_t first;
  std::uint16_t count;
  char16_t unit;
};

constexpr PrivateUseRun kPrivateUseRuns[] = {
    {0xA140, 96, 0xE4C6}, {0xA240, 96, 0xE526}, {0xA2AB, 6, 0xE766}, {0xA2E3, 2, 0xE76C}, {0xA2EF, 2, 0xE76E},
    {0xA2FD, 2, 0xE770}, {0xA340, 96, 0xE586}, {0xA440, 96, 0xE5E6}, {0xA4F4, 11, 0xE772},
    {0xA540, 96, 0xE646}, {0xA5F7, 8, 0xE77D}, {0xA640, 96, 0xE6A6}, {0xA6B9, 8, 0xE785}, {0xA6D9, 7, 0xE78D},
    {0xA6EC, 2, 0xE794}, {0xA6F3, 1, 0xE796}, {0xA6F6, 9, 0xE797}, {0xA740, 96, 0xE706}, {0xA7C2, 15, 0xE7A0},
    {0xA7F2, 13, 0xE7AF}, {0xA896, 11, 0xE7BC}, {0xA8BC, 1, 0xE7C7}, {0xA8BF, 1, 0xE7C8}, {0xA8C1, 4, 0xE7C9},
    {0xA8EA, 21, 0xE7CD}, {0xA958, 1, 0xE7E2}, {0xA95B, 1, 0xE7E3}, {0xA95D, 3, 0xE7E4}, {0xA989, 13, 0xE7E7},
    {0xA997, 13, 0xE7F4}, {0xA9F0, 15, 0xE801}, {0xAAA1, 94, 0xE000}, {0xABA1, 94, 0xE05E},
    {0xACA1, 94, 0xE0BC}, {0xADA1, 94, 0xE11A}, {0xAEA1, 94, 0xE178}, {0xAFA1, 94, 0xE1D6},
    {0xD7FA, 5, 0xE810}, {0xF8A1, 94, 0xE234}, {0xF9A1, 94, 0xE292}, {0xFAA1, 94, 0xE2F0},
    {0xFBA1, 94, 0xE34E}, {0xFCA1, 94, 0xE3AC}, {0xFDA1, 94, 0xE40A}, {0xFE50, 80, 0xE815},
    {0xFEA1, 94, 0xE468},
};

// Position of a two-byte code among all codes with trail 40-7E or 80-FE.
int CodeIndex(unsigned code) {
  unsigned lead = code >> 8, trail = code & 0xFF;
  return static_cast<int>((lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41));
}

bool IsTwoByteCode(unsigned code) {
  unsigned lead = code >> 8, trail = code & 0xFF;
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

}  // namespace

char16_t PrivateUseUnit(unsigned code) {
  if (!IsTwoByteCode(code)) return 0;
  int index = CodeIndex(code);
  for (const PrivateUseRun& run : kPrivateUseRuns) {
    int offset = index - CodeIndex(run.first);
    if (offset >= 0 && offset < run.count) return static_cast<char16_t>(run.unit + offset);
  }
  return 0;
}

}  // namespace idwatch::cp936
