#pragma once
// What a fuzz target does when an implementation and its reference disagree
// or an invariant fails: print both sides, readable, and abort, so that
// libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/text.h"

namespace idwatch::fuzz {

// A text's bytes, to compare with a reference's std::string.
inline std::string S(const Text& text) { return std::string(text.Bytes()); }

// The bytes before the first NUL: what a Text made from `bytes` holds.
inline std::string Cut(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

inline std::string Shown(std::string_view bytes) {
  std::string shown = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown + "\"";
}

[[noreturn]] inline void Fail(const char* what, const std::string& got, const std::string& expected) {
  std::fprintf(stderr, "MISMATCH in %s\n  got:      %s\n  expected: %s\n", what, got.c_str(), expected.c_str());
  std::abort();
}

template <typename T>
void Same(const char* what, const T& got, const T& expected) {
  if (got == expected) return;
  if constexpr (std::is_convertible_v<T, std::string_view>) {
    Fail(what, Shown(got), Shown(expected));
  } else {
    Fail(what, std::to_string(got), std::to_string(expected));
  }
}

inline void Holds(const char* what, bool condition) {
  if (!condition) Fail(what, "false", "true");
}

}  // namespace idwatch::fuzz
