#include "base/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/codepage_paths.h"
#include "base/cp936_tables.h"
#include "base/gb18030.h"
#include "base/utf8_sequences.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define IDWATCH_WIDE_RUNS 1
#endif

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

// The keys (cp936::KeyOf) of the two three-byte UTF-8 sequences in the low
// six bytes of `word` (lead first, as a little-endian load puts them), the
// first in bits 0-17, the second from bit 24 on: both at once, since the
// second's bytes lie three bytes above the first's.
inline std::uint64_t KeysOfTwoSequences(std::uint64_t word) {
  return (word >> 8 & 0x3F3F003F3FULL) | (word & 0x0F00000FULL) << 14;
}

// True when one of the four 16-bit lanes of `word` is 0.
inline bool HasZeroLane(std::uint64_t word) {
  return ((word - 0x0001000100010001ULL) & ~word & 0x8000800080008000ULL) != 0;
}

#if defined(IDWATCH_WIDE_RUNS)
bool ProcessorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The run of three-byte sequences with two-byte codes from `pos` on, eight
// sequences a step, as the four-a-step loop of Utf8ToCp936 takes them: the
// 24 bytes of each step as two 16-byte halves of 12 (each 1110xxxx 10xxxxxx
// 10xxxxxx four times), every sequence spread over a 32-bit lane, its key
// made there, its word gathered from the table (0 ends the run) and the
// eight words packed into 16 bytes. Moves `pos` past what it took and
// returns how many bytes it wrote at `out`. For processors with AVX2 only.
__attribute__((target("avx2"))) std::size_t ChineseRunsWide(const unsigned char* in, std::size_t size,
                                                             std::size_t& pos, const std::uint16_t* table,
                                                             char* out) {
  auto half = [](char a, char b, char c, char rest) {
    return _mm_setr_epi8(a, b, c, a, b, c, a, b, c, a, b, c, rest, rest, rest, rest);
  };
  const __m128i maskHalf = half(static_cast<char>(0xF0), static_cast<char>(0xC0), static_cast<char>(0xC0), 0);
  const __m128i shapeHalf = half(static_cast<char>(0xE0), static_cast<char>(0x80), static_cast<char>(0x80), 0);
  const __m256i mask = _mm256_set_m128i(maskHalf, maskHalf);
  const __m256i shape = _mm256_set_m128i(shapeHalf, shapeHalf);
  const __m128i spreadHalf = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i spread = _mm256_set_m128i(spreadHalf, spreadHalf);
  const __m128i packHalf = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i pack = _mm256_set_m128i(packHalf, packHalf);
  const __m256i lowSixBits = _mm256_set1_epi32(0x3F3F);
  const __m256i lowFourBits = _mm256_set1_epi32(0x0F);
  const __m256i lowWord = _mm256_set1_epi32(0xFFFF);
  std::size_t written = 0;
  while (pos + 28 <= size) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos + 12));
    const __m256i bytes = _mm256_set_m128i(second, first);
    const auto shaped =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, mask), shape)));
    if ((shaped & 0x0FFF0FFFu) != 0x0FFF0FFFu) break;
    const __m256i lanes = _mm256_shuffle_epi8(bytes, spread);  // lead, second, third, 0
    const __m256i keys = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(lanes, 8), lowSixBits),
                                         _mm256_slli_epi32(_mm256_and_si256(lanes, lowFourBits), 14));
    const __m256i codes =
        _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), keys, 2), lowWord);
    const __m256i none = _mm256_cmpeq_epi32(codes, _mm256_setzero_si256());
    if (!_mm256_testz_si256(none, none)) break;
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(codes, pack), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_castsi256_si128(packed));
    written += 16;
    pos += 24;
  }
  return written;
}
#endif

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

namespace {

// The output of Utf8ToCp936: room for the bytes still to come plus kSlack is
// kept ahead of what is written. ASCII, the runs of two-byte codes and the
// characters beyond the plane write no more than they take; a character
// whose code is longer than its UTF-8 (a three-byte sequence with a
// four-byte code, a broken byte's replacement: up to three bytes more) makes
// room first (MakeRoom). The conversion keeps where it writes in locals of
// its own: a store through a char pointer may change any object whose
// address the compiler cannot see into, which would make it load such
// members again after every store.
constexpr std::size_t kSlack = 16;

// Grows `text`, of which `written` bytes are written, for a code `more` bytes
// longer than its UTF-8, which begins after `taken` bytes of input with
// `left` bytes to go; returns where the text's bytes now are.
char* MakeRoom(std::string& text, std::size_t written, std::size_t taken, std::size_t left, std::size_t more) {
  if (text.size() - written >= left + kSlack + more) return text.data();
  // As much as the rest will take if it goes on as the text so far went,
  // and an eighth more: a text full of such characters grows a few times.
  const double perByte =
      std::max(1.0, static_cast<double>(written) / static_cast<double>(std::max<std::size_t>(taken, 1)));
  const auto rest = static_cast<std::size_t>(static_cast<double>(left) * perByte * 1.125);
  text.resize(written + std::max(rest, left) + kSlack + 3);
  return text.data();
}

}  // namespace

// One pass over the bytes: ASCII is copied sixteen bytes at a time, runs of
// three-byte sequences (Chinese text) are converted four characters at a
// time through the table of two-byte codes (eight with AVX2), other
// three-byte and four-byte sequences (Hangul, emoji) one after another
// without further ado, and whatever remains (two-byte sequences, broken
// bytes) one by one with every check.
std::string codepage_paths::Utf8ToCp936(std::string_view utf8, bool wideRuns) {
  const cp936::Tables& tables = cp936::Get();
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::string text(size + kSlack + 3, '\0');
  char* base = text.data();
  std::size_t written = 0;
  std::size_t pos = 0;
  while (pos < size) {
    const unsigned char lead = in[pos];
    if (lead < 0x80) {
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
      // The rest of the run: eight bytes stored, as many counted as are
      // ASCII (the room ahead takes the others, which later writes cover).
      if constexpr (kLittleEndian) {
        if (pos + 8 <= size) {
          std::uint64_t word;
          std::memcpy(&word, in + pos, 8);
          std::memcpy(base + written, &word, 8);
          const std::uint64_t high = word & 0x8080808080808080ULL;
          const std::size_t ascii = high == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(high)) / 8;
          pos += ascii;
          written += ascii;
          continue;
        }
      }
      while (pos < size && in[pos] < 0x80) {
        base[written++] = static_cast<char>(in[pos++]);
      }
      continue;
    }
    const std::size_t runStart = pos;
    if ((lead & 0xF0) == 0xE0) {
      if constexpr (kLittleEndian) {
        // Four three-byte sequences in the twelve bytes of two overlapping
        // loads: each lead byte 1110xxxx, each continuation byte 10xxxxxx;
        // each unit's two-byte code from the table, where 0 (no such code)
        // ends the run. The four codes are stored in one word, and where
        // they go does not wait for the table: the codes of a run are all
        // two bytes long. False where the run ends.
        auto fourMore = [&] {
          constexpr std::uint64_t kMask = 0xC0C0F0C0C0F0ULL;
          constexpr std::uint64_t kShape = 0x8080E08080E0ULL;
          if (pos + 14 > size) return false;
          std::uint64_t first, second;
          std::memcpy(&first, in + pos, 8);
          std::memcpy(&second, in + pos + 6, 8);
          if (((first & kMask) ^ kShape) | ((second & kMask) ^ kShape)) return false;
          const std::uint64_t firstKeys = KeysOfTwoSequences(first);
          const std::uint64_t secondKeys = KeysOfTwoSequences(second);
          const std::uint64_t codes = std::uint64_t{tables.twoByteByKey[firstKeys & 0x3FFFF]} |
                                      std::uint64_t{tables.twoByteByKey[firstKeys >> 24]} << 16 |
                                      std::uint64_t{tables.twoByteByKey[secondKeys & 0x3FFFF]} << 32 |
                                      std::uint64_t{tables.twoByteByKey[secondKeys >> 24]} << 48;
          if (HasZeroLane(codes)) return false;
          std::memcpy(base + written, &codes, 8);
          pos += 12;
          written += 8;
          return true;
        };
        if (fourMore()) {
#if defined(IDWATCH_WIDE_RUNS)
          // A run that is still going after eight characters goes on eight
          // a step; a short one (a name, a word between markup) never pays
          // for setting that up.
          if (wideRuns && fourMore()) {
            written += ChineseRunsWide(in, size, pos, tables.twoByteByKey.data(), base + written);
          }
#endif
          while (fourMore()) {
          }
        }
      }
      // Then up to four three-byte sequences one at a time: the end of a
      // run, or characters whose codes are not two bytes long (the loop
      // above takes over again behind them).
      for (int taken = 0; taken < 4 && pos + 3 <= size; ++taken) {
        const unsigned char first = in[pos], second = in[pos + 1], third = in[pos + 2];
        if ((first & 0xF0) != 0xE0 || !utf8::IsContinuation(second) || !utf8::IsContinuation(third)) break;
        const std::uint32_t unit = (first & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (third & 0x3Fu);
        if (unit < 0x800 || (unit & 0xF800) == 0xD800) break;  // overlong, or a surrogate
        const std::uint32_t code = tables.written[unit];
        const std::size_t length = cp936::WrittenLength(code);
        if (length > 3) base = MakeRoom(text, written, pos, size - pos, length - 3);
        StoreWritten(base + written, code);
        written += length;
        pos += 3;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      // Characters beyond the plane (emoji): each four bytes become four.
      while (pos + 4 <= size) {
        const unsigned char first = in[pos], second = in[pos + 1], third = in[pos + 2], fourth = in[pos + 3];
        if ((first & 0xF8) != 0xF0 || !utf8::IsContinuation(second) || !utf8::IsContinuation(third) ||
            !utf8::IsContinuation(fourth)) {
          break;
        }
        const char32_t point =
            (first & 0x07u) << 18 | (second & 0x3Fu) << 12 | (third & 0x3Fu) << 6 | (fourth & 0x3Fu);
        if (point < 0x10000 || point > 0x10FFFF) break;  // overlong, or beyond U+10FFFF
        StoreWritten(base + written, WrittenOfSupplementary(point));
        written += 4;
        pos += 4;
      }
    }
    // Where a run took something, what follows it is looked at anew;
    // otherwise one character by itself, with every check.
    if (pos != runStart) continue;
    char32_t point = 0;
    std::size_t length = utf8::WellFormedSequence(in + pos, size - pos, point);
    std::uint32_t code;
    if (length == 0) {
      code = cp936::kReplacementWritten;
      length = utf8::MalformedLength(utf8.substr(pos));
    } else {
      code = point < 0x10000 ? tables.written[point] : WrittenOfSupplementary(point);
    }
    const std::size_t codeLength = cp936::WrittenLength(code);
    if (codeLength > length) base = MakeRoom(text, written, pos, size - pos, codeLength - length);
    StoreWritten(base + written, code);
    written += codeLength;
    pos += length;
  }
  text.resize(written);
  return text;
}

bool codepage_paths::WideRunsAvailable() {
#if defined(IDWATCH_WIDE_RUNS)
  return ProcessorHasAvx2();
#else
  return false;
#endif
}

std::string Utf8ToCp936(std::string_view utf8) {
  return codepage_paths::Utf8ToCp936(utf8, codepage_paths::WideRunsAvailable());
}

Text TextFromUtf8(std::string_view utf8) { return Text(Utf8ToCp936(utf8)); }

std::string TextToUtf8(const Text& text) { return Cp936ToUtf8(text.Bytes()); }

}  // namespace idwatch
