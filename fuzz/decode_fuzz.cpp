// The UTF-8 -> code page 936 decoding of pages and names, against the
// reference decoder that takes one byte at a time by the documented rule for
// broken sequences:
//  - Utf8ToAnsi gives the bytes of that decoder's units through the
//    UTF-16 -> code page 936 encoder, one character at a time, with or
//    without the wide run of Chinese text, and Utf8ToWide gives the units
//    themselves;
//  - nothing is lost: reading the program's text back gives the reference's
//    characters (U+FFFD for each broken sequence) up to the first NUL, and
//    well-formed UTF-8 without NUL comes back byte for byte;
//  - the code page 936 round trip settles after one pass.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "base/byte_set.h"
#include "base/codepage.h"
#include "base/codepage_paths.h"
#include "fuzz/check.h"
#include "fuzz/reference.h"
#include "http/decode.h"

using namespace idwatch;
namespace ref = idwatch::reference;
using fuzz::Cut;
using fuzz::Holds;
using fuzz::Same;

namespace {

std::string Units(const std::u16string& units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The code page 936 bytes of `units` taken one character (a unit, or a
// surrogate pair) at a time.
std::string EachCharacterByItself(const std::u16string& units) {
  std::string bytes;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                      units[i + 1] <= 0xDFFF;
    bytes += Utf16ToCp936(units.substr(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::u16string units = ref::Utf8ToUtf16(input);
  Same("Utf8ToUtf16", Units(Utf8ToUtf16(input)), Units(units));
  Same("Utf8ToWide", std::string(Utf8ToWide(ByteSet(input)).Bytes()), Units(units));

  const ByteSet ansi = Utf8ToAnsi(ByteSet(input));
  Holds("Utf8ToAnsi at most four bytes for each input byte", ansi.Bytes().size() <= 4 * input.size());
  Same("Utf8ToAnsi", std::string(ansi.Bytes()), EachCharacterByItself(units));
  Same("Utf16ToCp936", Utf16ToCp936(units), std::string(ansi.Bytes()));
  Same("Utf8ToCp936 without the wide run", codepage_paths::Utf8ToCp936(input, false), std::string(ansi.Bytes()));

  // Back to UTF-8: the reference's characters, whole, up to the first NUL.
  const std::string expected = Cut(ref::Utf16ToUtf8(units));
  const Text text = BytesToText(ansi);
  Same("TextToUtf8(Utf8ToAnsi)", TextToUtf8(text), expected);
  Same("Cp936ToUtf8", Cp936ToUtf8(ansi.Bytes()), ref::Utf16ToUtf8(units));
  if (expected == input) {  // well-formed, without NUL
    Same("well-formed UTF-8 round trip", TextToUtf8(TextFromUtf8(input)), input);
  }

  // Code page 936 -> UTF-16 -> code page 936: whatever the first pass makes
  // of the bytes, a second pass keeps.
  const std::u16string once = Cp936ToUtf16(input);
  const std::string back = Utf16ToCp936(once);
  Same("code page 936 round trip", Units(Cp936ToUtf16(back)), Units(once));
  Same("code page 936 round trip bytes", Utf16ToCp936(Cp936ToUtf16(back)), back);
  Same("code page 936 to UTF-8 in one pass", Cp936ToUtf8(input), ref::Utf16ToUtf8(once));
  return 0;
}
