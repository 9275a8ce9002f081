#pragma once
// HeldFile: a file this process holds for itself while it runs, so that no
// other running copy of the program takes it (the recovery file). On Linux
// an exclusive flock(2) held as long as the file is open; on Windows a
// handle opened without sharing. Whoever holds it appends to it, syncs it to
// the disk and reads it; another process only learns that it is held.
//
// Threads: one object is used by one thread at a time (its owner locks).

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace idwatch {

// Why a file operation failed, as far as the user can act on it.
enum class FileError {
  kNone,
  kDiskFull,  // no space left (or a quota, or a size limit)
  kDenied,    // no permission, a read-only file system
  kOther,
};

class HeldFile {
 public:
  // What Create and Take found.
  enum class Outcome {
    kHeld,       // this object now holds the file
    kExists,     // Create: something of that name is there already
    kHeldElsewhere,  // Take: another process (or object) holds it
    kFailed,     // anything else: see error; not a regular file; gone meanwhile
  };

  HeldFile() = default;
  ~HeldFile() { Close(); }
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Makes a new, empty file at `path` and holds it from before its name can
  // be seen by anyone (on Linux it is made under a passing name, locked,
  // then linked to `path`, which must not exist). `error` gets the reason of
  // a kFailed.
  Outcome Create(const FilePath& path, FileError& error);
  // Opens the existing regular file at `path` for reading and holds it,
  // unless another process holds it. A file deleted by its former holder
  // between the open and the lock counts as kFailed, and so does a link of
  // that name (a symbolic link; on Windows any reparse point, a junction
  // too): it is never followed, so nothing done to the file reaches the
  // link's target.
  Outcome Take(const FilePath& path);

  bool IsOpen() const;
  // The path it was created or taken at; empty when closed.
  const FilePath& Path() const { return path_; }
  // Appends `bytes` with a single write (on Linux one write(2) on a file
  // opened with O_APPEND), so a process killed right after loses nothing
  // of them. False, with the reason, when the system took less than all.
  bool Append(std::string_view bytes, FileError& error);
  // What was appended reaches the disk (fdatasync, FlushFileBuffers).
  bool Sync(FileError& error);
  // Reads up to `size` bytes from the current position into `into`: the
  // count read, 0 at the end, -1 on failure.
  long long Read(char* into, std::size_t size);
  // Reading starts again at the file's start. False when it cannot.
  bool Rewind();
  // Deletes the file (at the name it was created or taken under) and closes
  // it; no other process can take it in between. False when it is still
  // there.
  bool CloseAndDelete();
  // Closes the file, leaving it where it is for the next start.
  void Close();

 private:
  FilePath path_;
#ifdef _WIN32
  void* handle_ = nullptr;  // a HANDLE; nullptr when closed
#else
  int descriptor_ = -1;
#endif
};

// The regular files and other entries of `directory` whose names, as the
// platform writes them, begin with `prefix` and end with `suffix` (ASCII),
// sorted by name. Empty when the directory cannot be read.
std::vector<FilePath> EntriesNamed(const FilePath& directory, std::string_view prefix, std::string_view suffix);

}  // namespace idwatch
