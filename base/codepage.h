#pragma once
// Conversions between UTF-8, UTF-16 and the program's text, code page 936
// bytes (Text), the three encodings that meet at the program's edges: the
// window (UTF-16), file names (UTF-16 on Windows, UTF-8 on Linux) and the
// network (UTF-8 pages, UTF-8 addresses and messages).
//
// No character is lost on the way into the program's text (base/cp936_tables.h
// has the rule): a character code page 936 has keeps its code (ASCII, the
// euro sign as 80, every two-byte code as Windows decodes it, the
// user-defined areas as private-use units), and every other character, a
// character beyond U+FFFF or a combining mark included, gets its GB18030
// four-byte code ("😀" gives 94 39 FC 36). Nothing becomes "?", no
// character is replaced by a look-alike and none is composed with the next.
// So UTF-8 -> Text -> UTF-8 gives back every well-formed UTF-8 text without
// NUL, and two texts that differ in any character stay different.
//
// Malformed input:
//  - UTF-8 that is not well formed becomes U+FFFD (whose code is the
//    four-byte code 84 31 A4 37), one for each broken sequence
//    ("a FF b E6 9C c C0 80 d" -> a FFFD b FFFD c FFFD FFFD d); a lead byte and
//    a continuation byte outside its range (an overlong form, a surrogate,
//    beyond U+10FFFF) make one broken sequence ("ED A0 80" -> FFFD FFFD). A
//    sequence cut short never takes the bytes after it, at the end of the
//    input too ("E0 41" -> FFFD 41);
//  - a lone surrogate in UTF-16 becomes U+FFFD, in UTF-8 and in Text alike;
//  - in Text, a lead byte at the end, or before NUL, reads as "?"; a lead
//    byte before any other byte that cannot follow it, a four-byte shape
//    that is no code among them, reads as "?" for both bytes; 80 is the euro
//    sign and FF is U+F8F5, as Windows has them.
// NUL bytes and units are carried through like any other.
//
// UTF-8 <-> UTF-16 is the platform's (Windows: MultiByteToWideChar and
// WideCharToMultiByte from "kernel32.dll"; Linux: iconv); every conversion
// to or from Text is the program's own, one pass over tables that are the
// same on both platforms. Thread-safe; no function here fails or throws.
// A Text may be up to four times as long as the UTF-8 it came from: a
// broken byte becomes a four-byte code.

#include <string>
#include <string_view>

#include "base/text.h"

namespace idwatch {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Cp936ToUtf16(std::string_view cp936);
std::string Utf16ToCp936(std::u16string_view utf16);

// The code page 936 bytes of UTF-8 text: exactly Utf16ToCp936(Utf8ToUtf16(utf8)),
// in one pass over the bytes.
std::string Utf8ToCp936(std::string_view utf8);
// The UTF-8 of code page 936 bytes: exactly Utf16ToUtf8(Cp936ToUtf16(cp936)),
// in one pass over the bytes.
std::string Cp936ToUtf8(std::string_view cp936);

// The program's fixed Chinese texts are written in the sources as UTF-8 and
// turned into Text once, at first use: TextFromUtf8("最后回复人").
Text TextFromUtf8(std::string_view utf8);
std::string TextToUtf8(const Text& text);

}  // namespace idwatch
