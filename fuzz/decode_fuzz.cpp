// The UTF-8 -> code page 936 decoding of pages: Utf8ToAnsi is never longer
// than its input and gives the bytes of a second path, the reference decoder
// that takes one byte at a time by the documented rule for broken sequences,
// followed by the UTF-16 -> code page 936 encoder; Utf8ToWide gives that
// decoder's units. The code page 936 round trip settles after one pass.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "base/byte_set.h"
#include "base/codepage.h"
#include "fuzz/check.h"
#include "fuzz/reference.h"
#include "http/decode.h"

using namespace idwatch;
namespace ref = idwatch::reference;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::u16string units = ref::Utf8ToUtf16(input);
  Same("Utf8ToUtf16", Units(Utf8ToUtf16(input)), Units(units));
  Same("Utf8ToWide", std::string(Utf8ToWide(ByteSet(input)).Bytes()), Units(units));

  const ByteSet ansi = Utf8ToAnsi(ByteSet(input));
  Holds("Utf8ToAnsi never longer than its input", ansi.Bytes().size() <= input.size());
  Same("Utf8ToAnsi", std::string(ansi.Bytes()), Utf16ToCp936(units));

  // Code page 936 -> UTF-16 -> code page 936: whatever the first pass makes
  // of the bytes, a second pass keeps.
  const std::u16string once = Cp936ToUtf16(input);
  const std::string back = Utf16ToCp936(once);
  Same("code page 936 round trip", Units(Cp936ToUtf16(back)), Units(once));
  Same("code page 936 round trip bytes", Utf16ToCp936(Cp936ToUtf16(back)), back);
  return 0;
}
