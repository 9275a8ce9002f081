#include "base/files.h"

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

bool WriteWholeFile(const Text& path, const ByteSet& bytes) {
  return !path.IsEmpty() && WriteWholeFileAt(ToFilePath(path), bytes);
}

int OpenDataFile(const Text& path) { return path.IsEmpty() ? 0 : OpenDataFileAt(ToFilePath(path)); }

}  // namespace idwatch
