#pragma once
// How UTF-8 bytes fall into sequences, for the converters of
// base/codepage.h: a well-formed sequence and the code point it writes, or
// a malformed one, which becomes one U+FFFD. Pure inline functions, any
// thread.

#include <cstddef>
#include <string_view>

namespace idwatch::utf8 {

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at `at` (a byte of 0x80 or more,
// `left` bytes from the end) and the code point it writes; 0 when the bytes
// there are not a well-formed sequence (overlong forms, surrogates and
// points beyond U+10FFFF are not).
inline std::size_t WellFormedSequence(const unsigned char* at, std::size_t left, char32_t& point) {
  const unsigned char lead = at[0];
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left < 2 || !IsContinuation(at[1])) return 0;
    point = (char32_t{lead} & 0x1F) << 6 | (at[1] & 0x3F);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !IsContinuation(at[1]) || !IsContinuation(at[2])) return 0;
    if ((lead == 0xE0 && at[1] < 0xA0) || (lead == 0xED && at[1] > 0x9F)) return 0;
    point = (char32_t{lead} & 0x0F) << 12 | (char32_t{at[1]} & 0x3F) << 6 | (at[2] & 0x3F);
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !IsContinuation(at[1]) || !IsContinuation(at[2]) || !IsContinuation(at[3])) return 0;
    if ((lead == 0xF0 && at[1] < 0x90) || (lead == 0xF4 && at[1] > 0x8F)) return 0;
    point = (char32_t{lead} & 0x07) << 18 | (char32_t{at[1]} & 0x3F) << 12 | (char32_t{at[2]} & 0x3F) << 6 |
            (at[3] & 0x3F);
    return 4;
  }
  return 0;
}

// The length of the malformed sequence at the start of `rest`, which
// becomes one U+FFFD, as Windows has it: a byte that cannot begin a sequence
// stands alone; a lead byte followed by a continuation byte outside the
// lead's range (overlong, surrogate, beyond U+10FFFF) forms a pair; a
// sequence cut short by a byte that cannot continue it, or by the end,
// covers the bytes it has and never the byte after them.
inline std::size_t MalformedLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (rest.size() < 2 || !IsContinuation(static_cast<unsigned char>(rest[1]))) return 1;
  const auto second = static_cast<unsigned char>(rest[1]);
  if (second < low || second > high) return 2;
  std::size_t taken = 2;
  while (taken < length && taken < rest.size() && IsContinuation(static_cast<unsigned char>(rest[taken]))) ++taken;
  return taken;
}

}  // namespace idwatch::utf8
