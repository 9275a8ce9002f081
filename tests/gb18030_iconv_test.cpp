// The program's text against glibc's iconv "GB18030", character by
// character and code by code, both ways. They agree everywhere except where
// code page 936 and GB18030 part ways, and the tests name exactly where:
//  - the single bytes 80 (the euro sign) and FF (U+F8F5), which GB18030 does
//    not have;
//  - the two-byte codes of kPartingCodes, which code page 936 gives to
//    private-use characters (the user-defined areas) and GB18030 to other
//    characters: the program keeps the code page's character for the code
//    and gives the other character a four-byte code of its own.

#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/codepage.h"

namespace idwatch {
namespace {

// One glibc conversion, a whole input at a time.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() { iconv_close(cd_); }
  bool Opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The converted bytes, or nothing when iconv rejects any of the input.
  std::optional<std::string> operator()(std::string_view input) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* cursor = out;
    size_t outLeft = sizeof out;
    if (iconv(cd_, &in, &inLeft, &cursor, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
    return std::string(out, static_cast<size_t>(cursor - out));
  }

 private:
  iconv_t cd_;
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

std::string Point(char32_t point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(point));
  return buffer;
}

std::u16string UnitsOf(char32_t point) {
  if (point < 0x10000) return std::u16string(1, static_cast<char16_t>(point));
  return {static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)),
          static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF))};
}

std::string Utf32Of(char32_t point) {
  std::string bytes(4, '\0');
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>(point >> (8 * k));
  return bytes;
}

// The one character `utf32` holds (four bytes, little-endian), or nothing.
std::optional<char32_t> OneCharacter(const std::optional<std::string>& utf32) {
  if (!utf32 || utf32->size() != 4) return std::nullopt;
  char32_t point = 0;
  for (int k = 3; k >= 0; --k) point = point << 8 | static_cast<unsigned char>((*utf32)[k]);
  return point;
}

// What the program reads a code as: one character, or nothing when it reads
// the bytes as broken ("?" for a pair).
std::optional<char32_t> ProgramReads(const std::string& code) {
  const std::u16string units = Cp936ToUtf16(code);
  if (units.size() == 1 && units[0] != u'?') return units[0];
  if (units.size() == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF) {
    return 0x10000 + ((char32_t{units[0]} - 0xD800) << 10) + (units[1] - 0xDC00);
  }
  return std::nullopt;
}

std::string FourByteCode(std::uint32_t number) {
  return {static_cast<char>(0x81 + number / 12600), static_cast<char>(0x30 + number / 1260 % 10),
          static_cast<char>(0x81 + number / 10 % 126), static_cast<char>(0x30 + number % 10)};
}

// The two-byte codes that code page 936 leaves unassigned, which Windows
// decodes to private-use characters, while GB18030 gives them other
// characters (the euro sign at A2 E3; the vertical forms U+FE10..FE19 at
// A6 D9..; U+1E3F, U+01F9; the ideographic description characters at
// A9 89..A9 95; radicals and CJK characters at FE 50..FE A0).
struct CodeRun {
  unsigned first, last;
};
constexpr CodeRun kPartingCodes[] = {{0xA2E3, 0xA2E3}, {0xA6D9, 0xA6DF}, {0xA6EC, 0xA6ED}, {0xA6F3, 0xA6F3},
                                     {0xA8BC, 0xA8BC}, {0xA8BF, 0xA8BF}, {0xA989, 0xA995}, {0xFE50, 0xFEA0}};

std::string TwoByteCode(unsigned code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

class Gb18030 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_.Opened() && read_.Opened()) << "glibc's iconv lacks GB18030";
    // Where the two part ways, and what the program writes and reads there.
    for (const CodeRun& run : kPartingCodes) {
      for (unsigned code = run.first; code <= run.last; ++code) {
        if ((code & 0xFF) == 0x7F) continue;
        const std::string bytes = TwoByteCode(code);
        const std::optional<char32_t> privateUse = ProgramReads(bytes);
        const std::optional<char32_t> standard = OneCharacter(read_(bytes));
        ASSERT_TRUE(privateUse && *privateUse >= 0xE000 && *privateUse <= 0xF8FF) << Hex(bytes);
        ASSERT_TRUE(standard && (*standard < 0xE000 || *standard > 0xF8FF)) << Hex(bytes);
        written_[*privateUse] = bytes;
        readAs_[bytes] = *privateUse;
        if (*standard == 0x20AC) continue;  // the euro sign is the single byte 80
        // Its four-byte code: the standard's code of the private-use
        // character, which the program writes as `bytes`; where the
        // standard has none for it, the character's own (beyond the plane,
        // or an older one, which iconv no longer reads).
        const std::optional<std::string> swapped = write_(Utf32Of(*privateUse));
        const std::string own = Utf16ToCp936(UnitsOf(*standard));
        ASSERT_EQ(own.size(), 4u) << Point(*standard);
        if (swapped) {
          EXPECT_EQ(Hex(own), Hex(*swapped)) << Point(*standard);
          readAs_[own] = *standard;  // iconv reads the private-use character
        } else if (*standard < 0x10000) {
          EXPECT_FALSE(read_(own)) << Point(*standard);
          readAs_[own] = *standard;  // iconv reads nothing
        }
        written_[*standard] = own;
      }
    }
    const std::string euro(1, '\x80'), last(1, '\xFF');
    written_[0x20AC] = euro;
    written_[0xF8F5] = last;
    readAs_[euro] = 0x20AC;
    readAs_[last] = 0xF8F5;
  }

  Iconv write_{"GB18030", "UTF-32LE"};
  Iconv read_{"UTF-32LE", "GB18030"};
  std::map<char32_t, std::string> written_;  // the characters the program writes otherwise than iconv
  std::map<std::string, char32_t> readAs_;   // the codes it reads otherwise
};

TEST_F(Gb18030, EveryCharacterIsWrittenAsGb18030WritesIt) {
  std::set<char32_t> apart;
  int mismatches = 0;
  for (char32_t point = 1; point <= 0x10FFFF; ++point) {
    if (point >= 0xD800 && point <= 0xDFFF) continue;
    const std::string ours = Utf16ToCp936(UnitsOf(point));
    const std::optional<std::string> theirs = write_(Utf32Of(point));
    if (theirs && ours == *theirs) continue;
    apart.insert(point);
    const auto expected = written_.find(point);
    if (expected == written_.end()) {
      if (++mismatches <= 20) {
        ADD_FAILURE() << Point(point) << ": " << Hex(ours) << "instead of " << (theirs ? Hex(*theirs) : "nothing");
      }
    } else {
      EXPECT_EQ(Hex(ours), Hex(expected->second)) << Point(point);
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Exactly the characters named above differ, each of them.
  std::set<char32_t> named;
  for (const auto& [point, code] : written_) named.insert(point);
  EXPECT_EQ(apart, named);
  // The euro sign and U+F8F5; the private-use character of each of the 106
  // parting codes and the other character of each but A2 E3 (the euro sign).
  EXPECT_EQ(named.size(), 2u + 106 + 105);
}

TEST_F(Gb18030, EveryCodeIsReadAsGb18030ReadsIt) {
  std::set<std::string> apart;
  int mismatches = 0;
  auto check = [&](const std::string& code) {
    const std::optional<char32_t> ours = ProgramReads(code);
    const std::optional<char32_t> theirs = OneCharacter(read_(code));
    if (ours == theirs) return;
    apart.insert(code);
    const auto expected = readAs_.find(code);
    if (expected == readAs_.end()) {
      if (++mismatches <= 20) {
        ADD_FAILURE() << Hex(code) << ": " << (ours ? Point(*ours) : "broken") << " instead of "
                      << (theirs ? Point(*theirs) : "broken");
      }
    } else {
      EXPECT_EQ(ours, expected->second) << Hex(code);
    }
  };
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) check(std::string(1, static_cast<char>(byte)));
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail != 0x7F) check(TwoByteCode(lead << 8 | trail));
    }
  }
  // Every four-byte code of the plane and beyond it, and the codes past the
  // last, which neither reads.
  for (std::uint32_t number = 0; number < 39420 + 10; ++number) check(FourByteCode(number));
  for (std::uint32_t number = 189000; number < 189000 + 0x100000 + 10; ++number) check(FourByteCode(number));
  check(FourByteCode(126 * 10 * 126 * 10 - 1));  // FE 39 FE 39
  EXPECT_EQ(mismatches, 0);
  std::set<std::string> named;
  for (const auto& [code, point] : readAs_) named.insert(code);
  EXPECT_EQ(apart, named);
}

}  // namespace
}  // namespace idwatch
