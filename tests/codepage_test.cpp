#include "base/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/codepage_paths.h"

// The same expectations hold for the Windows build (run under Wine), whose
// tables come from the Windows converter, and the Linux one, whose tables
// come from iconv. The checksums cover whole tables that are too large to
// list; those of the decoding were read off the Windows converter, that of
// the encoding is the Linux build's, which the Windows build must match.
// tests/gb18030_iconv_test.cpp holds every character against glibc's
// GB18030 converter.

namespace idwatch {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// FNV-1a over a sequence of conversion results, each closed by its length so
// that a unit moving from one result to the next changes the sum.
class Checksum {
 public:
  template <typename Char>
  void Add(std::basic_string_view<Char> result) {
    for (Char element : result) AddValue(static_cast<std::uint16_t>(element));
    AddValue(static_cast<std::uint16_t>(0xFFFF ^ result.size()));
  }
  std::uint64_t Value() const { return value_; }

 private:
  void AddValue(std::uint16_t value) {
    for (int shift : {0, 8}) {
      value_ ^= (value >> shift) & 0xFF;
      value_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t value_ = 0xCBF29CE484222325ull;
};

std::string Hex(std::string_view bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", byte);
    out += buffer;
  }
  return out;
}

std::string Hex(std::u16string_view units) {
  std::string out;
  char buffer[6];
  for (char16_t unit : units) {
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
    out += buffer;
  }
  return out;
}

// Every code page 936 two-byte code: lead 81-FE, trail 40-FE but not 7F.
std::vector<std::string> AllTwoByteCodes() {
  std::vector<std::string> codes;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail != 0x7F) codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  return codes;
}

TEST(CodePage, PageTextsBecomeCodePage936) {
  struct Case {
    std::string_view utf8;
    std::u16string_view utf16;
    std::string_view cp936;
  } cases[] = {
      {"", u"", ""},
      {"abc", u"abc", "abc"},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", u"\u4F60\u597D", "\xC4\xE3\xBA\xC3"},
      {"最后回复人", u"最后回复人", "\xD7\xEE\xBA\xF3\xBB\xD8\xB8\xB4\xC8\xCB"},
      {"a\0b"sv, u"a\0b"sv, "a\0b"sv},                     // NUL carried through
      {"\xE2\x82\xAC", u"\u20AC", "\x80"},                   // the euro sign is the single byte 80
      {"\xEF\xBC\x91\xEF\xBC\x92", u"\uFF11\uFF12", "\xA3\xB1\xA3\xB2"},  // full-width digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Hex(Utf8ToUtf16(c.utf8)), Hex(c.utf16));
    EXPECT_EQ(Hex(Utf16ToCp936(c.utf16)), Hex(c.cp936));
    EXPECT_EQ(Hex(Cp936ToUtf16(c.cp936)), Hex(c.utf16));
    EXPECT_EQ(Hex(Utf16ToUtf8(c.utf16)), Hex(c.utf8));
  }
}

TEST(CodePage, MalformedUtf8BecomesOneReplacementPerBrokenSequence) {
  struct Case {
    std::string_view utf8;
    std::u16string_view utf16;
  } cases[] = {
      {"a\xFF" "b\xE6\x9C" "c\xC0\x80" "d", u"a\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"\xE6\x9C", u"\uFFFD"},                      // cut short by the end
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xE0" "A", u"\uFFFD" "A"},                  // the A after a cut-short lead is kept
      {"\xF0\xC2" "A", u"\uFFFD\uFFFD" "A"},
      {"x\xF0\x9F" "AB", u"x\uFFFD" "AB"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD"},            // a surrogate: lead and second byte, then 80
      {"\xE0\x80\x80", u"\uFFFD\uFFFD"},            // overlong
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\x80\xBF", u"\uFFFD\uFFFD"},                // stray continuation bytes
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},          // well formed: a surrogate pair
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Hex(Utf8ToUtf16(c.utf8)), Hex(c.utf16));
  }
}

TEST(CodePage, MalformedUtf8ShortSequencesAgreeWithWindows) {
  // Every sequence of up to three bytes from bytes chosen at the edges of the
  // UTF-8 ranges, each alone and followed by "A" (which shows whether a
  // broken sequence takes the byte after it).
  const std::string_view edges =
      "\x00\x41\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xF8\xFF"sv;
  Checksum sum;
  auto add = [&sum](const std::string& input) {
    sum.Add<char16_t>(Utf8ToUtf16(input));
    sum.Add<char16_t>(Utf8ToUtf16(input + "A"));
  };
  for (char a : edges) {
    add({a});
    for (char b : edges) {
      add({a, b});
      for (char c : edges) add({a, b, c});
    }
  }
  EXPECT_EQ(sum.Value(), 0x5B8C529CD8745B5Du);
}

TEST(CodePage, BytesOutsideCodePage936DecodeAsWindowsDoes) {
  struct Case {
    std::string_view cp936;
    std::u16string_view utf16;
  } cases[] = {
      {"\x80", u"\u20AC"},
      {"\xFF", u"\uF8F5"},
      {"a\x81", u"a?"},                     // a lead byte at the end
      {"\x81\x20x", u"?x"},                 // a lead byte takes the byte that cannot trail it
      {"\x81\x7F" "x", u"?x"},
      {"\x81\xFFx", u"?x"},
      {"\x81\x30x", u"?x"},
      {"\x84\x31\xA5\x30", u"??"},        // a four-byte shape beyond the plane's codes
      {"\xFE\x39\xFE\x39", u"??"},        // ...and beyond U+10FFFF
      {"\x84\x31\xA4", u"??"},             // a four-byte code cut short
      {"\x94\x39\xFC\x36", u"\U0001F600"},
      {"\x81\0x"sv, u"?\0x"sv},             // ...but not NUL
      {"\x81\x80", u"\u4E90"},              // 80 is a trail byte
      {"\xA1\xA4\xA1\xAA", u"\u00B7\u2014"},
      {"\xAA\xA1\xFE\xFE", u"\uE000\uE4C5"},  // user-defined areas: private use
      {"\xA1\x40\xA2\xAB", u"\uE4C6\uE766"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.cp936));
    EXPECT_EQ(Hex(Cp936ToUtf16(c.cp936)), Hex(c.utf16));
  }
}

TEST(CodePage, EveryTwoByteCodeRoundTrips) {
  Checksum sum;
  for (const std::string& code : AllTwoByteCodes()) {
    std::u16string unit = Cp936ToUtf16(code);
    ASSERT_EQ(unit.size(), 1u) << Hex(code);
    ASSERT_EQ(Hex(Utf16ToCp936(unit)), Hex(code)) << Hex(unit);
    sum.Add<char16_t>(unit);
  }
  EXPECT_EQ(Hex(Utf16ToCp936(Cp936ToUtf16("\x80"))), "80 ");
  EXPECT_EQ(sum.Value(), 0x4330F86F78B6FC35u);
}

// UTF-8 -> Text -> UTF-8 for the characters the window and the service
// send: each keeps its code page 936 code where it has one and gets its
// four-byte code where it has none, and comes back whole.
TEST(CodePage, EveryCharacterGetsACodeThatGivesItBack) {
  struct Case {
    const char* what;
    std::string_view utf8;
    std::string_view cp936;
  } cases[] = {
      {"emoji", "小明\xF0\x9F\x98\x80", "\xD0\xA1\xC3\xF7\x94\x39\xFC\x36"},
      {"another emoji", "小明\xF0\x9F\x8C\x9F", "\xD0\xA1\xC3\xF7\x94\x39\xB2\x39"},
      {"Hangul", "\xEA\xB9\x80\xEA\xB0\x80", "\x82\x38\x8B\x31\x82\x37\xCF\x35"},
      {"kana the code page has, and one it lacks", "\xE3\x82\xA2\xE3\x82\x94", "\xA5\xA2\x81\x39\xA6\x36"},
      {"accented letters: one the code page has, one it lacks (no look-alike)", "\xC3\xA9\xC3\x80",
       "\xA8\xA6\x81\x30\x86\x38"},
      {"a combining mark stays a character of its own", "e\xCC\x81", "e\x81\x30\xBC\x37"},
      {"kana and the voiced sound mark", "\xE3\x81\x8B\xE3\x82\x99", "\xA4\xAB\x81\x39\xA7\x31"},
      {"the euro sign", "\xE2\x82\xAC", "\x80"},
      {"user-defined areas", "\xEE\x80\x80\xEE\x9F\x87\xEF\xA3\xB5", "\xAA\xA1\xA8\xBC\xFF"},
      {"a name at the end of a text", "最后回复人：\xF0\x9F\x98\x80",
       "\xD7\xEE\xBA\xF3\xBB\xD8\xB8\xB4\xC8\xCB\xA3\xBA\x94\x39\xFC\x36"},
      {"the first and last four-byte codes", "\xC2\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\x81\x30\x81\x30\x84\x31\xA4\x39\x90\x30\x81\x30\xE3\x32\x9A\x35"},
      // Characters whose GB18030 two-byte code the code page gives to a
      // private-use character: the four-byte code that character has in
      // GB18030, or the character's own older one.
      {"U+1E3F and U+01F9", "\xE1\xB8\xBF\xC7\xB9", "\x81\x35\xF4\x37\x83\x36\xC8\x30"},
      {"U+FE10 and U+20087", "\xEF\xB8\x90\xF0\xA0\x82\x87", "\x84\x31\x82\x36\x95\x32\x90\x31"},
      {"U+FFFD", "\xEF\xBF\xBD", "\x84\x31\xA4\x37"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hex(Utf8ToCp936(c.utf8)), Hex(c.cp936));
    EXPECT_EQ(Hex(Utf16ToCp936(Utf8ToUtf16(c.utf8))), Hex(c.cp936));
    EXPECT_EQ(Hex(Cp936ToUtf8(c.cp936)), Hex(c.utf8));
    EXPECT_EQ(Hex(Cp936ToUtf16(c.cp936)), Hex(Utf8ToUtf16(c.utf8)));
    EXPECT_EQ(TextToUtf8(TextFromUtf8(c.utf8)), c.utf8);
  }
}

TEST(CodePage, BrokenInputBecomesTheCodeOfTheReplacementCharacter) {
  // "R" stands for U+FFFD's code, 84 31 A4 37.
  auto withReplacement = [](std::string_view pattern) {
    std::string bytes;
    for (char byte : pattern) bytes += byte == 'R' ? std::string_view("\x84\x31\xA4\x37") : std::string_view(&byte, 1);
    return bytes;
  };
  struct Case {
    std::string_view utf8;
    std::string_view cp936;
  } cases[] = {
      {"a\xFF" "b", "aRb"},
      {"\xE6\x9C", "R"},  // cut short by the end
      {"\xF0\x9F\x98" "x", "Rx"},
      {"\xED\xA0\x80", "RR"},  // a surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Hex(Utf8ToCp936(c.utf8)), Hex(withReplacement(c.cp936)));
  }
  // A lone surrogate, which an edit box can hold.
  EXPECT_EQ(Hex(Utf16ToCp936(u"a\xD83D" "b\xDE00")), Hex(withReplacement("aRbR")));
  EXPECT_EQ(Hex(Utf16ToCp936(u"\U0001F600")), "94 39 FC 36 ");
}

TEST(CodePage, EveryCharacterRoundTrips) {
  // Every scalar value by itself: its code decodes back to it, and the codes
  // of the whole range are the ones the Linux build writes.
  Checksum sum;
  std::u16string units;
  for (char32_t point = 1; point <= 0x10FFFF; ++point) {
    if (point >= 0xD800 && point <= 0xDFFF) continue;
    units.clear();
    if (point < 0x10000) {
      units += static_cast<char16_t>(point);
    } else {
      units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    }
    const std::string code = Utf16ToCp936(units);
    ASSERT_EQ(Cp936ToUtf16(code), units) << "U+" << std::hex << static_cast<unsigned>(point) << ": " << Hex(code);
    sum.Add<char>(code);
  }
  EXPECT_EQ(sum.Value(), 0xBB1E061A1CFAF6F6u);
}

TEST(CodePage, Utf16ToUtf8ReplacesLoneSurrogates) {
  struct Case {
    std::u16string_view utf16;
    std::string_view utf8;
  } cases[] = {
      {u"a\xD83D" "b", "a\xEF\xBF\xBD" "b"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\u00E9\uFFFF", "\xC3\xA9\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf16));
    EXPECT_EQ(Hex(Utf16ToUtf8(c.utf16)), Hex(c.utf8));
  }
}

TEST(CodePage, TextsConvertToAndFromUtf8) {
  EXPECT_EQ(TextFromUtf8("最后回复人"), Text("\xD7\xEE\xBA\xF3\xBB\xD8\xB8\xB4\xC8\xCB"));
  EXPECT_EQ(TextToUtf8(TextFromUtf8("贴吧 ID：abc")), "贴吧 ID：abc");
  EXPECT_EQ(TextFromUtf8("ab\0cd"sv), Text("ab"));  // a Text ends at NUL
  EXPECT_EQ(TextToUtf8(Text("\x81")), "?");
  EXPECT_EQ(TextToUtf8(TextFromUtf8("小明\xF0\x9F\x98\x80")), "小明\xF0\x9F\x98\x80");
}

TEST(CodePage, ConvertsOnManyThreadsAtOnce) {
  std::string page;
  for (int i = 0; i < 200; ++i) page += "最后回复人：\xE6\x9C<a href=\"x\">abc\xF0\x9F\x98\x80</a>\n";
  const std::string expected = Utf16ToCp936(Utf8ToUtf16(page));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (Utf16ToCp936(Utf8ToUtf16(page)) != expected) ++mismatches[t];
        if (Utf16ToUtf8(Cp936ToUtf16(expected)).empty()) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace idwatch

namespace idwatch {
namespace {

// UTF-8 of one code point (surrogates included, so that their broken
// three-byte forms can be made on purpose).
std::string Utf8Of(char32_t point) {
  std::string out;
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
  return out;
}

std::string TwoSteps(std::string_view utf8) { return Utf16ToCp936(Utf8ToUtf16(utf8)); }

// Utf8ToCp936 without the AVX2 run of Chinese text, which Utf8ToCp936 takes
// where the processor has it: both must give the two steps' bytes.
std::string Narrow(std::string_view utf8) { return codepage_paths::Utf8ToCp936(utf8, false); }

TEST(CodePage, Utf8ToCp936EqualsTheTwoStepsForEveryCodePoint) {
  // Each code point alone, and between ASCII letters so that the copied runs
  // around it are checked too.
  const std::string chinese = "今天天气不错大家一起来讨论吧";
  for (char32_t point = 0; point <= 0x10FFFF; point += point < 0x10000 ? 1 : 97) {
    const std::string one = Utf8Of(point);
    ASSERT_EQ(Hex(Utf8ToCp936(one)), Hex(TwoSteps(one))) << "U+" << std::hex << static_cast<unsigned>(point);
    const std::string framed = "abcdefghij" + one + "k";
    ASSERT_EQ(Hex(Utf8ToCp936(framed)), Hex(TwoSteps(framed))) << "U+" << std::hex << static_cast<unsigned>(point);
    // Twice within Chinese text, where the characters are taken four (or
    // eight) at a time.
    const std::string inText = chinese + one + one + chinese + chinese;
    const std::string expected = Hex(TwoSteps(inText));
    ASSERT_EQ(Hex(Utf8ToCp936(inText)), expected) << "U+" << std::hex << static_cast<unsigned>(point);
    ASSERT_EQ(Hex(Narrow(inText)), expected) << "U+" << std::hex << static_cast<unsigned>(point);
  }
}

TEST(CodePage, Utf8ToCp936EqualsTheTwoStepsForEveryShortByteSequence) {
  // Every one and two bytes, and every three bytes whose first one leads a
  // multi-byte sequence: cut, overlong, surrogate and out-of-range forms.
  for (unsigned first = 0; first < 0x100; ++first) {
    for (unsigned second = 0; second < 0x100; ++second) {
      std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      ASSERT_EQ(Hex(Utf8ToCp936(bytes)), Hex(TwoSteps(bytes)));
      if (first < 0xC0) continue;
      for (unsigned third : {0x00u, 0x41u, 0x80u, 0x9Fu, 0xA0u, 0xBFu, 0xC3u, 0xE4u, 0xFFu}) {
        const std::string three = bytes + static_cast<char>(third);
        ASSERT_EQ(Hex(Utf8ToCp936(three)), Hex(TwoSteps(three)));
        const std::string four = three + "\xBF" + "z";
        ASSERT_EQ(Hex(Utf8ToCp936(four)), Hex(TwoSteps(four)));
      }
    }
  }
}

TEST(CodePage, Utf8ToCp936EqualsTheTwoStepsOnGeneratedTexts) {
  // Pieces a page may hold, and pieces a hostile or broken one may: Chinese,
  // the euro sign (a single byte 0x80 in code page 936), letters and kana
  // followed by marks that may compose, characters the code page lacks, emoji,
  // noncharacters, a byte order mark, NUL, and every kind of malformed UTF-8.
  const std::vector<std::string> pieces = {
      "a", "Z", " ", "<a href=\"x\">", "\r\n", std::string(1, '\0'), "最后回复人", "：", ": ", "贴吧用户",
      "\xE2\x82\xAC", "e", "E", "u", "\xC3\xBC", "\xD0\x95", "\xE3\x81\x8B", "\xE3\x82\xA6",
      "\xCC\x80", "\xCC\x81", "\xCC\x82", "\xCC\x84", "\xCC\x86", "\xCC\x88", "\xCC\x8C", "\xCC\xB8",
      "\xE3\x82\x99", "\xE3\x82\x9A", "\xC3\x80", "\xC2\xB2", "\xE4\xB8\x80", "\xEF\xA4\x80",
      "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xB7\x90", "\xEF\xBB\xBF",
      "\xEE\x80\x80", "\xEF\xBF\xBD", "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80", "\xF8", "\xFE", "\xFF",
      "\xE6\x9C", "\xE6", "\xF0\x9F\x98", "\xF0\x9F", "\xC3", "\xA9", "\xEA\xB0\x80", "\xED\x9E\xA3",
      "\xEF\xB8\x90", "\xE1\xB8\xBF", "\xF0\xA0\x82\x87", "今天天气不错大家一起来讨论吧",
      "这个问题我也遇到过楼主说得很有道理顶一下支持"};
  std::uint32_t seed = 936;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    const unsigned count = next() % 24;
    for (unsigned i = 0; i < count; ++i) {
      // Long ASCII runs now and then, so the word-at-a-time copy is crossed.
      if (next() % 16 == 0) text.append(next() % 20, 'x');
      text += pieces[next() % pieces.size()];
    }
    const std::string expected = Hex(TwoSteps(text));
    ASSERT_EQ(Hex(Utf8ToCp936(text)), expected) << Hex(text);
    ASSERT_EQ(Hex(Narrow(text)), expected) << Hex(text);
  }
}

TEST(CodePage, Utf8ToCp936OfAPageEqualsTheTwoSteps) {
  std::string page;
  for (int i = 0; i < 2000; ++i) {
    page += "<li title=\"最后回复人: 用户" + std::to_string(i) + "\">今天天气不错，café e\xCC\x81 €";
    if (i % 97 == 0) page += "\xE6\x9C\xF0\x9F\x98\x80\xFF";  // broken bytes now and then
    page += "</li>\n";
  }
  EXPECT_EQ(Utf8ToCp936(page), TwoSteps(page));
  EXPECT_EQ(Narrow(page), TwoSteps(page));
  EXPECT_EQ(Utf8ToCp936(""), "");

  // Faults every few bytes, then none for a long stretch, then again: the
  // stretches left to the two steps grow and shrink back.
  std::string broken;
  for (int i = 0; i < 30000; ++i) broken += i % 3 ? "a\xFF中<\xE6\x9C>" : "e\xCC\x81";
  broken += std::string(100000, 'x') + "中文e\xCC\x81\xF0\x9F\x98";
  for (int i = 0; i < 3000; ++i) broken += "\xE3\x81\x8B\xE3\x82\x99\xED\xA0\x80" "b";
  EXPECT_EQ(Utf8ToCp936(broken), TwoSteps(broken));

  // Texts whose codes are longer than their UTF-8 (Hangul: three bytes to
  // four; broken bytes: one to four) grow the result on the way, after a
  // start that gave no hint of it.
  for (const std::string& repeated : {std::string("\xEA\xB0\x80\xEA\xB9\x80"), std::string("\xFF"),
                                      std::string("\xF0\x9F\x98\x80\xFF\xE2\x82"), std::string("\xC3\x80")}) {
    std::string text = "中文中文中文中文" + std::string(1000, 'x');
    while (text.size() < 300000) text += repeated;
    const std::string converted = Utf8ToCp936(text);
    EXPECT_EQ(converted, TwoSteps(text)) << Hex(repeated);
    EXPECT_GT(converted.size(), text.size()) << Hex(repeated);
  }
}

}  // namespace
}  // namespace idwatch
