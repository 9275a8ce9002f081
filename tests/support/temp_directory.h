#pragma once
// Paths for tests that let the program write files: a fresh directory of
// their own, conversions between filesystem paths and the Text paths
// (code page 936, '\' as separator) that the program's file layer takes, and
// the bytes of a file the program wrote.

#include <filesystem>
#include <string>

#include "base/text.h"

namespace idwatch {

Text PathToText(const std::filesystem::path& path);
// Also turns '\' into the platform's separator.
std::filesystem::path TextToPath(const Text& path);

// How many names the export tries for one second ("….txt", "…(2).txt", …)
// before it counts its directory as taking no file.
inline constexpr int kExportNamesPerSecond = 100;

// Makes, in `directory`, a directory named as every export file name of
// every second from a second ago to `seconds` seconds from now, so that no
// export in that time can make its file there, whoever runs the program
// (root too): a program directory that takes no export. Where the program's
// directory can be moved away while it runs (Linux), MoveAway does the same
// at less cost.
void TakeExportNames(const std::filesystem::path& directory, int seconds);

// Moves `directory` to the same name with "-moved" appended and returns
// that path. A program running from `directory` then finds no directory
// where it knows its own to be, so no file can be made there, whoever runs
// it (root too, whom permissions do not stop): a program directory that
// takes no export, as an installed program's.
std::filesystem::path MoveAway(const std::filesystem::path& directory);

// Every byte of the file, as on disk; empty when it cannot be opened. The
// file is closed again on return (so that it can be removed, on Windows too).
std::string ReadBytes(const std::filesystem::path& file);

// A new empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  Text AsText() const { return PathToText(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace idwatch
