#include "http/decode.h"

#include <string>
#include <string_view>

#include "base/codepage.h"

namespace idwatch {

ByteSet Utf8ToWide(const ByteSet& bytes) {
  std::u16string units = Utf8ToUtf16(bytes.Bytes());
  std::string wide(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    wide[2 * i] = static_cast<char>(units[i] & 0xFF);
    wide[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return ByteSet(std::move(wide));
}

// The same bytes as through Utf8ToWide, without building its byte form.
ByteSet Utf8ToAnsi(const ByteSet& bytes) { return ByteSet(Utf8ToCp936(bytes.Bytes())); }

}  // namespace idwatch
