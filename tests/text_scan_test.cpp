#include "base/text_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace idwatch::scan {
namespace {

// The search as the stepping rule states it: step from `from` one character
// at a time (two bytes from a byte of 0x80 or more) and compare at each stop.
std::size_t SteppingFind(std::string_view bytes, std::string_view sought, std::size_t from, bool fold) {
  if (sought.empty() || from > bytes.size()) return kNone;
  for (std::size_t pos = from; pos + sought.size() <= bytes.size(); pos += CharLength(bytes, pos)) {
    bool same = true;
    for (std::size_t i = 0; i < sought.size() && same; ++i) {
      const auto a = static_cast<unsigned char>(bytes[pos + i]);
      const auto b = static_cast<unsigned char>(sought[i]);
      same = fold ? ascii::Fold(a) == ascii::Fold(b) : a == b;
    }
    if (same) return pos;
  }
  return kNone;
}

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  std::uint32_t state_;
};

// Texts of few distinct bytes, so that occurrences, occurrences on second
// bytes and long runs of bytes of 0x80 or more are all common: the euro
// sign's single 0x80, lead and trail bytes of "最" (D7 EE) and "：" (A3 BA),
// letters of both cases and the markers' ASCII.
TEST(TextScan, FindAgreesWithSteppingOnGeneratedTexts) {
  const std::string_view alphabet = "aAbB>\":\x80\xD7\xEE\xA3\xBA\x81\x40";
  Random random(936);
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    const std::uint32_t length = random.Next() % (round % 10 == 0 ? 120 : 24);
    // Some texts are mostly bytes of 0x80 or more, as Chinese text is.
    const bool mostlyHigh = random.Next() % 2 == 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint32_t pick = random.Next();
      text += mostlyHigh && pick % 8 != 0 ? alphabet[7 + pick / 8 % 7] : alphabet[pick / 8 % alphabet.size()];
    }
    std::string sought;
    const std::uint32_t soughtLength = 1 + random.Next() % 4;
    for (std::uint32_t i = 0; i < soughtLength; ++i) sought += alphabet[random.Next() % alphabet.size()];
    // Or a piece of the text itself, so that most searches find something.
    if (random.Next() % 2 == 0 && !text.empty()) {
      const std::size_t at = random.Next() % text.size();
      sought = text.substr(at, 1 + random.Next() % 4);
    }
    const std::size_t from = text.empty() ? 0 : random.Next() % (text.size() + 2);
    const bool fold = random.Next() % 2 == 0;
    ASSERT_EQ(Find(text, sought, from, fold), SteppingFind(text, sought, from, fold))
        << "text " << ::testing::PrintToString(text) << " sought " << ::testing::PrintToString(sought)
        << " from " << from << " fold " << fold;
  }
}

// A long run of bytes of 0x80 or more before the only occurrence: whether it
// counts depends on the parity of the whole run, wherever the search starts.
TEST(TextScan, FindCountsTheWholeRunBeforeAnOccurrence) {
  for (std::size_t run = 0; run < 40; ++run) {
    for (std::size_t from = 0; from <= run + 1; ++from) {
      std::string text = "x";
      text.append(run, '\xD7');
      text += "\xEE>";
      for (const std::string_view sought : {std::string_view("\xEE>"), std::string_view(">")}) {
        EXPECT_EQ(Find(text, sought, from, false), SteppingFind(text, sought, from, false))
            << "run " << run << " from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace idwatch::scan
