#include "base/cp936_tables.h"

#include <string>
#include <vector>

#include "base/cp936_platform.h"

namespace idwatch::cp936 {
namespace {

bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

std::uint32_t WrittenOfTwoByteCode(unsigned code) { return (code >> 8) | (code & 0xFF) << 8; }

std::uint32_t WrittenOfNumber(std::uint32_t number) {
  const std::array<unsigned char, 4> bytes = gb18030::BytesOf(number);
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void Build(Tables& tables) {
  constexpr std::uint32_t kNone = gb18030::kNone;
  tables.twoByteByKey.back() = 0;
  std::vector<std::uint32_t> codeOf(0x10000, kNone);  // what each unit is written as, once known
  for (std::uint32_t unit = 0; unit < 0x80; ++unit) codeOf[unit] = unit;
  codeOf[0x20AC] = 0x80;  // the single bytes Windows decodes 80 and FF to
  codeOf[0xF8F5] = 0xFF;

  // Every two-byte code, decoded by the platform in one call.
  std::string codes;
  codes.reserve(2 * kTwoByteCodes);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      codes += static_cast<char>(lead);
      codes += static_cast<char>(trail);
    }
  }
  const std::u16string units = platform::DecodeTwoByteCodes(codes);
  std::vector<char16_t> shared;
  for (std::size_t index = 0; index < kTwoByteCodes; ++index) {
    const char16_t unit = index < units.size() ? units[index] : 0;
    // A code the platform cannot decode reads as a broken code does.
    tables.unitOfCode[index] = unit != 0 && !IsSurrogate(unit) ? unit : u'?';
    if (unit == 0 || IsSurrogate(unit)) continue;
    const unsigned code =
        static_cast<unsigned char>(codes[2 * index]) << 8 | static_cast<unsigned char>(codes[2 * index + 1]);
    if (codeOf[unit] == kNone) {
      codeOf[unit] = code;
    } else if (codeOf[unit] > 0xFF) {
      shared.push_back(unit);  // two codes decode to it: the platform chooses below
    }
  }
  for (char16_t unit : shared) {
    const unsigned chosen = platform::TwoByteCodeOf(unit);
    const auto lead = static_cast<unsigned char>(chosen >> 8), trail = static_cast<unsigned char>(chosen);
    if (chosen <= 0xFFFF && IsLeadByte(lead) && IsTrailByte(trail) &&
        tables.unitOfCode[TwoByteIndex(lead, trail)] == unit) {
      codeOf[unit] = chosen;
    }
  }

  // The four-byte codes: the standard's, then those of the characters whose
  // two-byte code the code page gives to something else.
  const std::array<char16_t, gb18030::kPlaneCodes>& standard = gb18030::PlanePoints();
  std::vector<std::uint32_t> numberOf(0x10000, kNone);
  for (std::uint32_t number = 0; number < gb18030::kPlaneCodes; ++number) {
    tables.pointOfNumber[number] = standard[number];
    if (standard[number] != 0) numberOf[standard[number]] = number;
  }
  for (const gb18030::table::MovedCharacter& moved : gb18030::MovedCharacters()) {
    // Beyond the plane the standard's four-byte code is there already, and a
    // character the code page has (the euro sign) keeps its code.
    if (moved.point > 0xFFFF || codeOf[moved.point] != kNone) continue;
    const char16_t inItsPlace = tables.unitOfCode[TwoByteIndex(static_cast<unsigned char>(moved.code >> 8),
                                                               static_cast<unsigned char>(moved.code & 0xFF))];
    // The standard's code of the private-use character in its place, which
    // the program never writes (it writes that character's two-byte code);
    // where the standard gives that one none, the character's older code.
    std::uint32_t number = numberOf[inItsPlace];
    if (number == kNone) number = moved.oldNumber;
    if (number == kNone) continue;
    numberOf[moved.point] = number;
    tables.pointOfNumber[number] = static_cast<char16_t>(moved.point);
  }

  for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
    std::uint32_t written;
    if (IsSurrogate(unit)) {
      written = kReplacementWritten;
    } else if (codeOf[unit] <= 0xFF) {
      written = codeOf[unit];
    } else if (codeOf[unit] != kNone) {
      written = WrittenOfTwoByteCode(codeOf[unit]);
    } else if (numberOf[unit] != kNone) {
      written = WrittenOfNumber(numberOf[unit]);
    } else {
      // No code at all: the tables above leave none such (the tests check
      // every unit), but a converter that decodes otherwise must not lose
      // the text around it.
      written = kReplacementWritten;
    }
    tables.written[unit] = written;
    const bool twoByteCode = written > 0xFF && written <= 0xFFFF;
    tables.twoByteByKey[KeyOf(unit)] = twoByteCode && unit >= 0x800 ? static_cast<std::uint16_t>(written) : 0;
  }
}

}  // namespace

const Tables& Get() {
  // Never destroyed: workers may convert while the process ends.
  static const Tables& tables = *[] {
    auto* built = new Tables;
    Build(*built);
    return built;
  }();
  return tables;
}

}  // namespace idwatch::cp936
