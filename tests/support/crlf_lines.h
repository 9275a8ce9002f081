#pragma once
// Splits the program's line-per-row texts (a list's column, an export file)
// into their lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace idwatch {

// The lines of `text`, each ended by "\r\n", without their ends; whatever
// follows the last "\r\n" is left out.
inline std::vector<std::string> CrlfLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    lines.emplace_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace idwatch
