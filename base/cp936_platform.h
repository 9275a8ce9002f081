#pragma once
// What only the platform knows about code page 936: how its own converter
// decodes the two-byte codes. Windows: MultiByteToWideChar and
// WideCharToMultiByte (base/codepage_win32.cpp); Linux: glibc's iconv
// "CP936", with the user-defined areas that Windows maps and glibc does not
// (base/codepage_posix.cpp). Read once, by base/cp936_tables.cpp.
// Any thread; never fails.

#include <string>
#include <string_view>

namespace idwatch::cp936::platform {

// The UTF-16 unit that the platform decodes each two-byte code of `codes`
// (lead byte then trail byte, code after code) to: one unit per code, 0
// where it gives none or more than one.
std::u16string DecodeTwoByteCodes(std::string_view codes);

// The two-byte code (lead * 256 + trail) that the platform writes for
// `unit`, without any best-fit substitute; 0 when it writes none.
unsigned TwoByteCodeOf(char16_t unit);

}  // namespace idwatch::cp936::platform
