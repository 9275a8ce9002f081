// HeldFile on Linux: flock(2) on a descriptor of the file.
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "base/held_file.h"

namespace idwatch {
namespace {

FileError ErrorOf(int number) {
  switch (number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kDenied;
    default:
      return FileError::kOther;
  }
}

void CloseDescriptor(int descriptor) {
  if (descriptor >= 0) close(descriptor);  // released even on EINTR: never retried
}

}  // namespace

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

bool HeldFile::IsOpen() const { return descriptor_ >= 0; }

HeldFile::Outcome HeldFile::Create(const FilePath& path, FileError& error) {
  Close();
  error = FileError::kNone;
  // Made under a name no reader looks at, locked, and only then linked to
  // its own name: a starting copy of the program never sees it unheld.
  FilePath passing = path;
  passing += ".new";
  const int descriptor = open(passing.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == EEXIST) return Outcome::kExists;
    error = ErrorOf(errno);
    return Outcome::kFailed;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    error = ErrorOf(errno);
    unlink(passing.c_str());
    CloseDescriptor(descriptor);
    return Outcome::kFailed;
  }
  // link(2), unlike rename(2), never replaces a file that is there. A file
  // system without hard links (FAT) gets a rename that refuses to replace.
  int linked = link(passing.c_str(), path.c_str());
  int linkError = errno;
  if (linked != 0 && linkError != EEXIST) {
    linked = renameat2(AT_FDCWD, passing.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    linkError = errno;
  }
  unlink(passing.c_str());  // gone already after the rename
  if (linked != 0) {
    CloseDescriptor(descriptor);
    if (linkError == EEXIST) return Outcome::kExists;
    error = ErrorOf(linkError);
    return Outcome::kFailed;
  }
  path_ = path;
  descriptor_ = descriptor;
  return Outcome::kHeld;
}

HeldFile::Outcome HeldFile::Take(const FilePath& path) {
  Close();
  // O_NONBLOCK: a pipe of that name is not waited on. O_NOFOLLOW: a link of
  // that name leads nowhere else.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (descriptor < 0) return Outcome::kFailed;
  struct stat about {};
  if (fstat(descriptor, &about) != 0 || !S_ISREG(about.st_mode)) {
    CloseDescriptor(descriptor);
    return Outcome::kFailed;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    CloseDescriptor(descriptor);
    return held ? Outcome::kHeldElsewhere : Outcome::kFailed;
  }
  // Its former holder may have deleted it between our open and our lock.
  if (fstat(descriptor, &about) != 0 || about.st_nlink == 0) {
    CloseDescriptor(descriptor);
    return Outcome::kFailed;
  }
  path_ = path;
  descriptor_ = descriptor;
  return Outcome::kHeld;
}

bool HeldFile::Append(std::string_view bytes, FileError& error) {
  if (descriptor_ < 0) {
    error = FileError::kOther;
    return false;
  }
  for (;;) {
    const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written == static_cast<ssize_t>(bytes.size())) return true;
    // A short write (a full disk) leaves a cut record: a reader skips it and
    // finds the next whole one after it. Its rest is not written later.
    error = written < 0 ? ErrorOf(errno) : FileError::kDiskFull;
    return false;
  }
}

bool HeldFile::Sync(FileError& error) {
  if (descriptor_ < 0) return true;
  if (fdatasync(descriptor_) == 0) return true;
  error = ErrorOf(errno);
  return false;
}

long long HeldFile::Read(char* into, std::size_t size) {
  if (descriptor_ < 0) return -1;
  for (;;) {
    const ssize_t got = read(descriptor_, into, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool HeldFile::Rewind() { return descriptor_ >= 0 && lseek(descriptor_, 0, SEEK_SET) == 0; }

bool HeldFile::CloseAndDelete() {
  if (descriptor_ < 0) return false;
  // Deleted while still held: a copy that opened it meanwhile finds it gone
  // once it gets the lock (Take).
  const bool deleted = unlink(path_.c_str()) == 0 || errno == ENOENT;
  Close();
  return deleted;
}

void HeldFile::Close() {
  CloseDescriptor(std::exchange(descriptor_, -1));
  path_ = FilePath();
}

std::vector<FilePath> EntriesNamed(const FilePath& directory, std::string_view prefix, std::string_view suffix) {
  std::vector<FilePath> found;
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().native();
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)) {
      found.push_back(entries->path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace idwatch
