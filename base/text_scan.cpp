#include "base/text_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string.h>  // memmem, where the C library has it

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ascii.h"

namespace idwatch::scan {
namespace {

// True when none of the 8 bytes at `bytes` has its top bit set.
bool EightAsciiBytes(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

// First offset in [from, limit) whose byte can begin a match: equal to
// `first`, or for a folded letter equal to either case of it.
std::size_t NextCandidate(const unsigned char* data, std::size_t from, std::size_t limit,
                          unsigned char first, bool eitherCase) {
  if (!eitherCase) {
    const void* hit = std::memchr(data + from, first, limit - from);
    return hit ? static_cast<const unsigned char*>(hit) - data : kNone;
  }
  const unsigned char upper = ascii::Unfold(first);
  for (std::size_t i = from; i < limit; ++i) {
    if (data[i] == first || data[i] == upper) return i;
  }
  return kNone;
}

bool MatchesAt(const unsigned char* at, std::string_view sought, bool fold) {
  const auto* want = reinterpret_cast<const unsigned char*>(sought.data());
  if (!fold) return std::memcmp(at, want, sought.size()) == 0;
  for (std::size_t i = 0; i < sought.size(); ++i) {
    if (ascii::Fold(at[i]) != ascii::Fold(want[i])) return false;
  }
  return true;
}

// True when `at` is a character start of a scan from the character start
// `from` (from <= at). A byte below 0x80 is a character or the second byte of
// one, so the position after it is always a character start; between that
// position (or `from`) and `at` lie only bytes of 0x80 or more, each of which
// begins a two-byte character, so `at` is a start when their count is even.
bool IsCharStart(const unsigned char* data, std::size_t from, std::size_t at) {
  std::size_t pos = at;
  // Eight bytes at a time while all of them are 0x80 or more.
  while (pos - from >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data + pos - 8, sizeof word);
    const std::uint64_t low = ~word & 0x8080808080808080ULL;  // the top bit of each byte below 0x80
    if (low != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        // The highest such bit belongs to the last byte below 0x80.
        const int lastLow = (63 - std::countl_zero(low)) / 8;
        return (8 - 1 - lastLow) % 2 == 0;
      } else {
        break;
      }
    }
    pos -= 8;
  }
  while (pos > from && data[pos - 1] >= 0x80) --pos;
  return (at - pos) % 2 == 0;
}

#if defined(__SSE2__)
// Offset of the first place in [from, limit) where `sought` (two bytes or
// more) occurs, `limit` - 1 + its length being the length of `data`; kNone
// when none. Sixteen places at a time are tried by their first and last
// bytes, and only where both match are the bytes between compared: in
// Chinese text the marker's first byte is a common lead byte, which makes
// a search by it alone stop every few bytes.
std::size_t NextOccurrenceWide(const unsigned char* data, std::size_t from, std::size_t limit,
                               std::string_view sought) {
  const std::size_t last = sought.size() - 1;
  const auto* want = reinterpret_cast<const unsigned char*>(sought.data());
  const __m128i firstByte = _mm_set1_epi8(static_cast<char>(want[0]));
  const __m128i lastByte = _mm_set1_epi8(static_cast<char>(want[last]));
  std::size_t at = from;
  // Both loads end within the data: at + 15 + last < limit + last.
  for (; at + 16 <= limit; at += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + last));
    auto candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, firstByte), _mm_cmpeq_epi8(ends, lastByte))));
    while (candidates != 0) {
      const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(candidates));
      if (std::memcmp(data + candidate + 1, want + 1, last - 1) == 0) return candidate;
      candidates &= candidates - 1;
    }
  }
  for (; at < limit; ++at) {
    if (data[at] == want[0] && data[at + last] == want[last] && std::memcmp(data + at + 1, want + 1, last - 1) == 0) {
      return at;
    }
  }
  return kNone;
}
#endif

// Offset of the first place in [from, limit) where `sought` occurs, with
// case folding for the ASCII letters when `fold`; kNone when none.
std::size_t NextOccurrence(const unsigned char* data, std::size_t from, std::size_t limit,
                           std::string_view sought, bool fold) {
#if defined(__SSE2__)
  if (!fold && sought.size() >= 2) return NextOccurrenceWide(data, from, limit, sought);
#endif
  if (!fold) {
#if defined(__GLIBC__)
    // A window at a time, from a small one growing to a large one: a
    // sanitizer's interceptor checks the whole range memmem is given, so the
    // range stays near the distance to the next occurrence, and scanning a
    // long text from occurrence to occurrence stays linear in every build.
    std::size_t window = 1024;
    for (;;) {
      const std::size_t end = limit - from > window ? from + window : limit;
      if (window < 64 * 1024) window *= 2;
      // Occurrences beginning in [from, end), whole.
      const void* hit = memmem(data + from, end - from + sought.size() - 1, sought.data(), sought.size());
      if (hit) return static_cast<const unsigned char*>(hit) - data;
      if (end == limit) return kNone;
      from = end;
    }
#else
    const auto first = static_cast<unsigned char>(sought[0]);
    for (;;) {
      const void* hit = std::memchr(data + from, first, limit - from);
      if (!hit) return kNone;
      const std::size_t at = static_cast<const unsigned char*>(hit) - data;
      if (std::memcmp(data + at, sought.data(), sought.size()) == 0) return at;
      from = at + 1;
      if (from >= limit) return kNone;
    }
#endif
  }
  const unsigned char first = ascii::Fold(static_cast<unsigned char>(sought[0]));
  const bool eitherCase = ascii::IsLower(first);
  for (;;) {
    const std::size_t at = NextCandidate(data, from, limit, first, eitherCase);
    if (at == kNone) return kNone;
    if (MatchesAt(data + at, sought, true)) return at;
    from = at + 1;
    if (from >= limit) return kNone;
  }
}

// True when folding ASCII letters could make a difference: `sought` holds one.
bool HasLetter(std::string_view sought) {
  for (char byte : sought) {
    if (ascii::IsLower(ascii::Fold(static_cast<unsigned char>(byte)))) return true;
  }
  return false;
}

}  // namespace

std::size_t StepTo(std::string_view bytes, std::size_t from, std::size_t target) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = from;
  while (pos < target) {
    // Markup is mostly ASCII: pass over it a word at a time.
    if (target - pos >= 8 && EightAsciiBytes(data + pos)) {
      pos += 8;
      continue;
    }
    pos += IsHigh(data[pos]) ? 2 : 1;
  }
  return pos;
}

std::size_t Find(std::string_view bytes, std::string_view sought, std::size_t from, bool fold) {
  const std::size_t length = bytes.size();
  const std::size_t soughtLength = sought.size();
  if (soughtLength == 0 || from > length || length - from < soughtLength) return kNone;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t limit = length - soughtLength + 1;  // occurrences begin below it
  // Folding changes nothing for a sought text without letters: a byte that
  // is no letter folds only to itself.
  fold = fold && HasLetter(sought);

  // `pos` is always a character start. Every occurrence of the bytes is a
  // candidate; it counts only where stepping lands on it, so a match on the
  // second byte of a character is never taken. One that does not count lies
  // on a second byte, so the byte after it is a character start.
  std::size_t pos = from;
  while (pos < limit) {
    const std::size_t candidate = NextOccurrence(data, pos, limit, sought, fold);
    if (candidate == kNone) return kNone;
    if (IsCharStart(data, pos, candidate)) return candidate;
    pos = candidate + 1;
  }
  return kNone;
}

}  // namespace idwatch::scan
