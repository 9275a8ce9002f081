#pragma once
// GB18030's four-byte codes: the codes the national standard that extends
// code page 936 gives every character the code page lacks. A four-byte code
// is b1 b2 b3 b4 with b1 and b3 from 81 to FE and b2 and b4 from 30 to 39;
// its number counts the codes from 81 30 81 30 on, b4 fastest.
//  - Numbers 0 to 39419 (81 30 81 30 to 84 31 A4 39) stand for characters of
//    the Basic Multilingual Plane, in runs (base/gb18030_table.h, written by
//    scripts/make-gb18030-table.py from glibc's iconv "GB18030", the
//    reference the program is tested against).
//  - Numbers from 189000 (90 30 81 30) on stand for U+10000 to U+10FFFF, one
//    after another.
//
// The standard gives a few characters two-byte codes that code page 936
// leaves unassigned, and so to private-use characters (Windows decodes
// A8 BC to U+E7C7; GB18030 gives it U+1E3F). The program keeps code page
// 936's meaning of every two-byte code, so such a character needs a
// four-byte code of its own (MovedCharacters; the choice is made where the
// program's tables are built, base/cp936_tables.cpp).
//
// Pure functions over constant tables, any thread.

#include <array>
#include <cstdint>
#include <span>

#include "base/gb18030_table.h"

namespace idwatch::gb18030 {

inline constexpr std::uint32_t kNone = 0xFFFFFFFF;
inline constexpr std::uint32_t kPlaneCodes = 39420;  // numbers of the plane's codes: 0 to 39419
inline constexpr std::uint32_t kFirstSupplementaryNumber = 189000;

// True when b1 b2 b3 b4 have the shape of a four-byte code.
constexpr bool IsFourByteShape(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4) {
  return b1 >= 0x81 && b1 <= 0xFE && b2 >= 0x30 && b2 <= 0x39 && b3 >= 0x81 && b3 <= 0xFE && b4 >= 0x30 &&
         b4 <= 0x39;
}

// The number of a code of that shape.
constexpr std::uint32_t NumberOf(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4) {
  return ((std::uint32_t{b1} - 0x81) * 10 + (b2 - 0x30)) * 1260 + (std::uint32_t{b3} - 0x81) * 10 + (b4 - 0x30);
}

// The four bytes of the code numbered `number` (below 1587600, the count of
// codes of that shape).
constexpr std::array<unsigned char, 4> BytesOf(std::uint32_t number) {
  const std::uint32_t tens = number / 10, pairs = tens / 126, leads = pairs / 10;
  return {static_cast<unsigned char>(0x81 + leads), static_cast<unsigned char>(0x30 + (pairs - 10 * leads)),
          static_cast<unsigned char>(0x81 + (tens - 126 * pairs)), static_cast<unsigned char>(0x30 + (number - 10 * tens))};
}

// The number of the code of a character beyond the plane (U+10000 to
// U+10FFFF), and the character of such a number (kNone for a number outside
// the run).
constexpr std::uint32_t SupplementaryNumber(char32_t point) {
  return kFirstSupplementaryNumber + (point - 0x10000);
}
constexpr char32_t SupplementaryPoint(std::uint32_t number) {
  return number >= kFirstSupplementaryNumber && number - kFirstSupplementaryNumber <= 0x10FFFF - 0x10000
             ? static_cast<char32_t>(number - kFirstSupplementaryNumber + 0x10000)
             : kNone;
}

// The character the standard gives each of the plane's codes, by number:
// kPlaneCodes entries, 0 where a number stands for none. Built at first use.
const std::array<char16_t, kPlaneCodes>& PlanePoints();

// The two-byte codes that code page 936 leaves to private-use characters and
// the standard gives other characters, each with the four-byte code the
// standard gave that character before (table::kNone where it had none in
// the plane).
std::span<const table::MovedCharacter> MovedCharacters();

}  // namespace idwatch::gb18030
