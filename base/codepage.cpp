#include "base/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/cp936_tables.h"
#include "base/gb18030.h"
#include "base/utf8_sequences.h"

// The conversions to and from the program's text, the same on both
// platforms: one pass over the input, one table lookup per character
// (base/cp936_tables.h).

namespace idwatch {
namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Stores the four bytes of a code as Tables::written holds it; the caller
// then counts only WrittenLength of them as written.
inline void StoreWritten(char* at, std::uint32_t written) {
  if constexpr (kLittleEndian) {
    std::memcpy(at, &written, 4);
  } else {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<char>(written >> (8 * k));
  }
}

// The code of a character beyond the plane, as Tables::written would hold it.
inline std::uint32_t WrittenOfSupplementary(char32_t point) {
  const std::array<unsigned char, 4> bytes = gb18030::BytesOf(gb18030::SupplementaryNumber(point));
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

inline bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character at the start of `at` (`left` bytes, at least one) of
// program text and how many bytes it takes, by the rules of codepage.h.
char32_t DecodeAt(const cp936::Tables& tables, const unsigned char* at, std::size_t left, std::size_t& taken) {
  const unsigned char first = at[0];
  taken = 1;
  if (first < 0x80) return first;
  if (first == 0x80) return 0x20AC;
  if (first == 0xFF) return 0xF8F5;
  if (left < 2 || at[1] == 0) return u'?';
  taken = 2;
  const unsigned char second = at[1];
  if (cp936::IsTrailByte(second)) return tables.unitOfCode[cp936::TwoByteIndex(first, second)];
  if (left >= 4 && gb18030::IsFourByteShape(first, second, at[2], at[3])) {
    const std::uint32_t number = gb18030::NumberOf(first, second, at[2], at[3]);
    const char32_t point =
        number < gb18030::kPlaneCodes ? tables.pointOfNumber[number] : gb18030::SupplementaryPoint(number);
    if (point != 0 && point != gb18030::kNone) {
      taken = 4;
      return point;
    }
  }
  return u'?';
}

void AppendUtf16(std::u16string& out, char32_t point) {
  if (point < 0x10000) {
    out += static_cast<char16_t>(point);
  } else {
    out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
  }
}

void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The unit of the three-byte UTF-8 sequence in the low three bytes of `word`
// (lead first), as a little-endian load puts them.
inline std::uint32_t UnitOfThreeBytes(std::uint64_t word) {
  return static_cast<std::uint32_t>((word & 0x0F) << 12 | (word >> 2 & 0x0FC0) | (word >> 16 & 0x3F));
}

// True when one of the four 16-bit lanes of `word` is 0.
inline bool HasZeroLane(std::uint64_t word) {
  return ((word - 0x0001000100010001ULL) & ~word & 0x8000800080008000ULL) != 0;
}

}  // namespace

std::u16string Cp936ToUtf16(std::string_view cp936) {
  const cp936::Tables& tables = cp936::Get();
  const auto* in = reinterpret_cast<const unsigned char*>(cp936.data());
  std::u16string out;
  out.reserve(cp936.size());  // never more units than bytes
  for (std::size_t pos = 0; pos < cp936.size();) {
    std::size_t taken;
    AppendUtf16(out, DecodeAt(tables, in + pos, cp936.size() - pos, taken));
    pos += taken;
  }
  return out;
}

std::string Cp936ToUtf8(std::string_view cp936) {
  const cp936::Tables& tables = cp936::Get();
  const auto* in = reinterpret_cast<const unsigned char*>(cp936.data());
  std::string out;
  out.reserve(cp936.size() + cp936.size() / 2);  // a two-byte code is three bytes of UTF-8
  for (std::size_t pos = 0; pos < cp936.size();) {
    std::size_t taken;
    AppendUtf8(out, DecodeAt(tables, in + pos, cp936.size() - pos, taken));
    pos += taken;
  }
  return out;
}

std::string Utf16ToCp936(std::u16string_view utf16) {
  const cp936::Tables& tables = cp936::Get();
  std::string out(4 * utf16.size() + 4, '\0');  // a unit becomes at most four bytes
  std::size_t written = 0;
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    const char16_t unit = utf16[at];
    std::uint32_t code;
    if (IsHighSurrogate(unit) && at + 1 < utf16.size() && IsLowSurrogate(utf16[at + 1])) {
      code = WrittenOfSupplementary(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (utf16[at + 1] - 0xDC00));
      ++at;
    } else {
      code = tables.written[unit];  // a lone surrogate's is U+FFFD's
    }
    StoreWritten(out.data() + written, code);
    written += cp936::WrittenLength(code);
  }
  out.resize(written);
  return out;
}

// One pass over the bytes: ASCII is copied eight or sixteen bytes at a time,
// runs of three-byte sequences (Chinese text) are converted four characters
// at a time through the table of two-byte codes, and every other character
// (and every sequence the run's check turns away) is taken by itself.
std::string Utf8ToCp936(std::string_view utf8) {
  const cp936::Tables& tables = cp936::Get();
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  // Room for the bytes still to come plus kSlack is kept ahead of what is
  // written: ASCII and the runs write no more than they take, so only a
  // character taken by itself, which may write three bytes more than it
  // takes (a broken byte's four-byte code), has to make room first.
  constexpr std::size_t kSlack = 16;
  std::string out(size + kSlack, '\0');
  char* base = out.data();
  std::size_t written = 0;
  std::size_t pos = 0;
  while (pos < size) {
    if (in[pos] < 0x80) {
      while (pos + 16 <= size) {
        std::uint64_t first, second;
        std::memcpy(&first, in + pos, 8);
        std::memcpy(&second, in + pos + 8, 8);
        if ((first | second) & 0x8080808080808080ULL) break;
        std::memcpy(base + written, &first, 8);
        std::memcpy(base + written + 8, &second, 8);
        pos += 16;
        written += 16;
      }
      while (pos < size && in[pos] < 0x80) base[written++] = static_cast<char>(in[pos++]);
      continue;
    }
    if constexpr (kLittleEndian) {
      // Four three-byte sequences in the twelve bytes of two overlapping
      // loads: each lead byte 1110xxxx, each continuation byte 10xxxxxx; each
      // unit's two-byte code from the table, where 0 (no such code) ends the
      // run. The four codes are stored in one word, and where they go does
      // not wait for the table: the codes of a run are all two bytes long.
      constexpr std::uint64_t kMask = 0xC0C0F0C0C0F0ULL;
      constexpr std::uint64_t kShape = 0x8080E08080E0ULL;
      while (pos + 14 <= size) {
        std::uint64_t first, second;
        std::memcpy(&first, in + pos, 8);
        std::memcpy(&second, in + pos + 6, 8);
        if (((first & kMask) ^ kShape) | ((second & kMask) ^ kShape)) break;
        const std::uint64_t codes = std::uint64_t{tables.twoByte[UnitOfThreeBytes(first)]} |
                                    std::uint64_t{tables.twoByte[UnitOfThreeBytes(first >> 24)]} << 16 |
                                    std::uint64_t{tables.twoByte[UnitOfThreeBytes(second)]} << 32 |
                                    std::uint64_t{tables.twoByte[UnitOfThreeBytes(second >> 24)]} << 48;
        if (HasZeroLane(codes)) break;
        std::memcpy(base + written, &codes, 8);
        pos += 12;
        written += 8;
      }
      if (pos >= size || in[pos] < 0x80) continue;
    }
    // One character by itself.
    if (out.size() - written < size - pos + kSlack + 3) {
      out.resize(std::max(2 * out.size(), written + size - pos + kSlack + 3));
      base = out.data();
    }
    char32_t point = 0;
    std::size_t length = utf8::WellFormedSequence(in + pos, size - pos, point);
    std::uint32_t code;
    if (length == 0) {
      code = cp936::kReplacementWritten;
      length = utf8::MalformedLength(utf8.substr(pos));
    } else {
      code = point < 0x10000 ? tables.written[point] : WrittenOfSupplementary(point);
    }
    StoreWritten(base + written, code);
    written += cp936::WrittenLength(code);
    pos += length;
  }
  out.resize(written);
  return out;
}

Text TextFromUtf8(std::string_view utf8) { return Text(Utf8ToCp936(utf8)); }

std::string TextToUtf8(const Text& text) { return Cp936ToUtf8(text.Bytes()); }

}  // namespace idwatch
