#pragma once
// ASCII case folding, the program's one definition of it: the letters A-Z
// become a-z, every other byte (digits, punctuation, bytes of 0x80 and more)
// stays as it is. Byte for byte: these know nothing of two-byte characters
// (the Text operations decide which bytes they fold). Pure, any thread.

#include <algorithm>
#include <string_view>

namespace idwatch::ascii {

constexpr bool IsUpper(unsigned char byte) { return byte >= 'A' && byte <= 'Z'; }
constexpr bool IsLower(unsigned char byte) { return byte >= 'a' && byte <= 'z'; }

// The byte with A-Z folded to a-z.
constexpr unsigned char Fold(unsigned char byte) {
  return IsUpper(byte) ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}
constexpr char Fold(char c) { return static_cast<char>(Fold(static_cast<unsigned char>(c))); }

// The letter a-z in upper case; any other byte as it is.
constexpr unsigned char Unfold(unsigned char byte) {
  return IsLower(byte) ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// Both byte strings alike once folded.
constexpr bool EqualsFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

// `text` begins with `prefix`, both folded.
constexpr bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}

}  // namespace idwatch::ascii
