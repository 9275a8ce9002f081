#pragma once
// The tables that every conversion between UTF-16 (or UTF-8) and the
// program's code page 936 text reads, the same on both platforms. Built
// once, at first use, from the platform's own decoding of every two-byte
// code of the code page (base/cp936_platform.h) and GB18030's four-byte
// codes (base/gb18030.h). The rule they hold:
//  - a character the code page has keeps its code: ASCII as itself, the euro
//    sign as the single byte 80, U+F8F5 as the single byte FF (the units
//    Windows decodes those bytes to), and every unit some two-byte code
//    decodes to as that code (the platform's own choice where two codes
//    decode to one unit); the user-defined areas decode to private-use units
//    and so keep their codes too;
//  - every other character gets its GB18030 four-byte code; a character that
//    GB18030 writes with a two-byte code that the code page gives to a
//    private-use character instead gets the four-byte code the standard
//    gives that private-use character (U+1E3F takes 81 35 F4 37, the code of
//    U+E7C7, which the code page writes as A8 BC), or, where the standard
//    gives it none, the four-byte code the standard gave the character
//    before (U+FE10 takes 84 31 82 36). Reading a four-byte code gives that
//    character back.
// Read-only once built, any thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/gb18030.h"

namespace idwatch::cp936 {

inline bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
inline bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// Two-byte codes: lead 81-FE, trail 40-7E or 80-FE, numbered lead by lead.
inline constexpr std::size_t kTwoByteCodes = 126 * 190;
inline std::size_t TwoByteIndex(unsigned char lead, unsigned char trail) {
  return (std::size_t{lead} - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

struct Tables {
  // The code written for each UTF-16 unit, its bytes in order from the low
  // byte of the word up: a word below 0x100 is one byte, one below 0x10000
  // a two-byte code, any other a four-byte code. A surrogate (which only
  // stands alone here: a pair is a character beyond the plane) gets the code
  // of U+FFFD.
  std::array<std::uint32_t, 0x10000> written;
  // The same for the units whose code is a two-byte code, by KeyOf, 0 for
  // every other unit, every unit below U+0800 and every surrogate: the words
  // a run of three-byte UTF-8 sequences is converted with, where 0 sends the
  // sequence (an overlong form, a surrogate, or a character with a code of
  // another length) to the careful path. A quarter of the keys are used;
  // one more word, always 0, lets a key's word be read four bytes at a time.
  std::array<std::uint16_t, (1u << 18) + 1> twoByteByKey;
  // The unit each two-byte code decodes to, by TwoByteIndex.
  std::array<char16_t, kTwoByteCodes> unitOfCode;
  // The character each four-byte code of the plane decodes to, by number;
  // 0 where a code stands for none.
  std::array<char16_t, gb18030::kPlaneCodes> pointOfNumber;
};

const Tables& Get();

// The key of a unit's three-byte UTF-8 sequence: the low six bits of the
// second byte, of the third byte eight bits up, and the lead's low four bits
// from bit 14 on. Fewer steps than putting the unit together: the bytes as a
// little-endian load gives them need only be masked and shifted.
constexpr std::uint32_t KeyOf(std::uint32_t unit) {
  return (unit >> 6 & 0x3F) | (unit & 0x3F) << 8 | unit >> 12 << 14;
}

// The length of a code as Tables::written holds it.
inline std::size_t WrittenLength(std::uint32_t written) {
  return written < 0x100 ? 1 : written < 0x10000 ? 2 : 4;
}

// The four-byte code of U+FFFD, which stands for every malformed UTF-8
// sequence and every lone surrogate: 84 31 A4 37.
inline constexpr std::uint32_t kReplacementWritten = 0x37A43184;

}  // namespace idwatch::cp936
