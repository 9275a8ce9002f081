#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/codepage.h"
#include "base/cp936_platform.h"
#include "base/cp936_windows_mappings.h"
#include "base/message_box.h"
#include "base/utf8_sequences.h"

// glibc's iconv converts between UTF-8 and UTF-16, and decodes code page 936
// once for the program's tables (base/cp936_tables.cpp). Where it stops (a
// byte or unit it rejects, or an incomplete sequence at the end), the code
// here decides what Windows would have produced, writes that, and lets iconv
// go on behind it. Each call opens its own conversion descriptors, so no
// state is shared between threads.

namespace idwatch {
namespace {

const char* const kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = 0xFFFD;

// One iconv conversion descriptor, closed when it goes out of scope.
class Iconv {
 public:
  Iconv(const char* to, const char* from) {
    cd_ = iconv_open(to, from);
    if (cd_ == kInvalid) FatalError("iconv cannot convert between UTF-8, UTF-16 and CP936 on this system");
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() { iconv_close(cd_); }

  // Converts as much of `input` as iconv accepts onto the end of `out`.
  // Returns how many input elements were taken; fewer than all of them means
  // iconv stopped at the element after those.
  template <typename In, typename Out>
  size_t Convert(std::basic_string_view<In> input, Out& out) {
    using OutChar = typename Out::Element;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    size_t inLeft = input.size() * sizeof(In);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh start after any earlier stop
    out.Reserve(4);
    while (inLeft > 0) {
      char* cursor = reinterpret_cast<char*>(out.Cursor());
      size_t outLeft = out.Room() * sizeof(OutChar);
      size_t result = iconv(cd_, &in, &inLeft, &cursor, &outLeft);
      out.Advance(static_cast<size_t>(reinterpret_cast<OutChar*>(cursor) - out.Cursor()));
      if (result != static_cast<size_t>(-1) || errno != E2BIG) break;
      out.Reserve(out.Room() + 64);  // the estimate fell short: grow, then go on
    }
    return input.size() - inLeft / sizeof(In);
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

// A result string sized ahead (`expected` elements, grown when that is not
// enough) that iconv and the code here write into in turn.
template <typename String>
class Output {
 public:
  using Element = typename String::value_type;
  explicit Output(size_t expected) : text_(expected, Element()) {}

  void Reserve(size_t room) {
    if (Room() < room) text_.resize(text_.size() * 2 + room);
  }
  Element* Cursor() { return text_.data() + used_; }
  size_t Room() const { return text_.size() - used_; }
  void Advance(size_t count) { used_ += count; }
  void Append(Element element) {
    Reserve(1);
    text_[used_++] = element;
  }
  String Finish() {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  String text_;
  size_t used_ = 0;
};

// Runs all of `input` through `converter` into `out`. Where iconv stops,
// rejected(rest) appends what stands for the elements at the start of `rest`
// and returns how many of them it took (at least one).
template <typename In, typename Out, typename Rejected>
void ConvertAll(Iconv& converter, std::basic_string_view<In> input, Out& out, Rejected rejected) {
  while (!input.empty()) {
    input.remove_prefix(converter.Convert(input, out));
    if (!input.empty()) input.remove_prefix(rejected(input));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  Output<std::u16string> out(utf8.size());  // never more units than bytes
  Iconv converter(kUtf16, "UTF-8");
  ConvertAll(converter, utf8, out, [&out](std::string_view rest) {
    out.Append(kReplacement);
    return utf8::MalformedLength(rest);
  });
  return out.Finish();
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  Output<std::string> out(utf16.size() * 3);  // a unit becomes at most three bytes
  Iconv converter("UTF-8", kUtf16);
  ConvertAll(converter, utf16, out, [&out](std::u16string_view) {
    for (char byte : {'\xEF', '\xBF', '\xBD'}) out.Append(byte);  // U+FFFD for a lone surrogate
    return size_t{1};
  });
  return out.Finish();
}

namespace cp936::platform {

std::u16string DecodeTwoByteCodes(std::string_view codes) {
  Output<std::u16string> out(codes.size() / 2);
  Iconv decoder(kUtf16, "CP936");
  // glibc's table lacks the user-defined areas, which Windows maps to the
  // private use area; a code neither knows gives no unit.
  ConvertAll(decoder, codes, out, [&out](std::string_view rest) {
    const unsigned code = static_cast<unsigned char>(rest[0]) << 8 |
                          (rest.size() > 1 ? static_cast<unsigned char>(rest[1]) : 0u);
    out.Append(PrivateUseUnit(code));
    return std::min<size_t>(2, rest.size());
  });
  std::u16string units = out.Finish();
  if (units.size() != codes.size() / 2) FatalError("iconv's CP936 table does not decode one unit per code");
  return units;
}

unsigned TwoByteCodeOf(char16_t unit) {
  Output<std::string> code(2);
  Iconv encoder("CP936", kUtf16);
  const size_t taken = encoder.Convert(std::u16string_view(&unit, 1), code);
  const std::string bytes = code.Finish();
  if (taken != 1 || bytes.size() != 2) return 0;
  return static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
}

}  // namespace cp936::platform
}  // namespace idwatch
