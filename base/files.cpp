#include "base/files.h"

#include <optional>
#include <string>
#include <utility>

namespace idwatch {

Text DirectoryOf(const Text& path) {
  std::string_view bytes = path.Bytes();
  size_t separator = std::string_view::npos;
  for (size_t at = 0; at < bytes.size(); ++at) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x80) {
      ++at;  // the second byte of a two-byte character, whatever its value
    } else if (byte == '\\') {
      separator = at;
    }
  }
  return separator == std::string_view::npos ? Text() : Text(bytes.substr(0, separator));
}

FilePath JoinFilePath(const FilePath& directory, const Text& name) {
  FilePath joined = directory;
  joined += ToFilePath(name);
  return joined;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The directory one line of user-dirs.dirs gives to XDG_DOCUMENTS_DIR, or
// nothing when the line is about something else or is not well formed.
std::optional<std::string> DocumentsEntry(std::string_view line, std::string_view home) {
  constexpr std::string_view kName = "XDG_DOCUMENTS_DIR";
  constexpr std::string_view kHome = "$HOME";
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < line.size() && IsBlank(line[at])) ++at;
  };
  skipBlanks();
  if (line.substr(at, kName.size()) != kName) return std::nullopt;
  at += kName.size();
  skipBlanks();
  if (at >= line.size() || line[at] != '=') return std::nullopt;
  ++at;
  skipBlanks();
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  ++at;
  bool underHome = false;
  if (line.substr(at, kHome.size()) == kHome) {
    at += kHome.size();
    if (at < line.size() && line[at] == '/') {
      ++at;
    } else if (at >= line.size() || line[at] != '"') {
      return std::nullopt;  // "$HOMEWORK": not the variable
    }
    underHome = true;
  } else if (at >= line.size() || line[at] != '/') {
    return std::nullopt;  // a relative path means nothing here
  }
  std::string value;
  for (;; ++at) {
    if (at >= line.size()) return std::nullopt;  // no closing quote
    if (line[at] == '"') break;
    if (line[at] == '\\') {
      if (++at >= line.size()) return std::nullopt;
    }
    value += line[at];
  }
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  if (!underHome) return value;
  if (home.empty()) return std::nullopt;
  std::string path(home);
  if (!value.empty() && value != "/") {
    if (path.back() != '/') path += '/';
    path += value;
  }
  return path;
}

}  // namespace

std::string XdgDocumentsDirectory(std::string_view userDirs, std::string_view home) {
  std::string found;
  while (!userDirs.empty()) {
    const std::size_t end = userDirs.find('\n');
    std::string_view line = userDirs.substr(0, end);
    userDirs.remove_prefix(end == std::string_view::npos ? userDirs.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<std::string> entry = DocumentsEntry(line, home)) found = std::move(*entry);
  }
  return found;
}

bool WriteWholeFile(const Text& path, const ByteSet& bytes) {
  return !path.IsEmpty() && WriteWholeFileAt(ToFilePath(path), bytes);
}

int OpenDataFile(const Text& path) { return path.IsEmpty() ? 0 : OpenDataFileAt(ToFilePath(path)); }

}  // namespace idwatch
