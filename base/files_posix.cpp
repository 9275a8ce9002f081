#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/codepage.h"
#include "base/file_numbers.h"
#include "base/files.h"

// Paths arrive in code page 936 with '\' as separator and leave as UTF-8
// with '/'. The separator is looked for after decoding, so the byte 5C that
// ends a two-byte character stays part of that character.

namespace idwatch {
namespace {

FileNumbers<int>& OpenFiles() {
  static FileNumbers<int> files;
  return files;
}


// Writes every byte, taking up again after a short write or an interrupted
// one; false when the system refuses a write.
bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool CloseDescriptor(int descriptor) {
  // Linux releases the descriptor even when close reports EINTR: never retry.
  return close(descriptor) == 0 || errno == EINTR;
}

// The file's bytes reach the disk; false when the system says they did not.
bool SyncData(int descriptor) {
  for (;;) {
    if (fdatasync(descriptor) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The names made and removed in `directory` reach the disk. A file system
// that cannot sync a directory (EINVAL) keeps no such state to sync.
bool SyncDirectory(const FilePath& directory) {
  const int descriptor = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  int synced = 0;
  do {
    synced = fsync(descriptor);
  } while (synced != 0 && errno == EINTR);
  const bool done = synced == 0 || errno == EINVAL;
  CloseDescriptor(descriptor);
  return done;
}

// Gives the whole file `passing` the name `path` without ever replacing
// what is there: 0 when done, EEXIST when the name is taken, else the error.
// `passing` is gone once it has the name.
int PlaceWithoutReplacing(const FilePath& passing, const FilePath& path) {
  if (link(passing.c_str(), path.c_str()) == 0) {
    unlink(passing.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // A file system without hard links (FAT): a rename that refuses to replace.
  if (renameat2(AT_FDCWD, passing.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // Nor such a rename (some network file systems): the name is first taken
  // by an empty file of this process's own, which the rename then replaces.
  const int reserved = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (reserved < 0) return errno;
  CloseDescriptor(reserved);
  if (rename(passing.c_str(), path.c_str()) == 0) return 0;
  const int error = errno;
  unlink(path.c_str());
  return error;
}

std::string ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // possibly cut off: try a larger buffer
  }
}

// An environment variable that holds an absolute path, or empty.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  std::string home = AbsoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    home = found->pw_dir;
  }
  return home;
}

}  // namespace

FilePath ConfigDirectoryPath() {
  const std::string config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (!config.empty()) return FilePath(config);
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return FilePath(home == "/" ? "/.config" : home + "/.config");
}

FilePath DocumentsDirectoryPath() {
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  std::string config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  // A user-dirs.dirs is a few hundred bytes: 64 KiB is more than any.
  std::string documents = XdgDocumentsDirectory(ReadFileStartAt(config + "/user-dirs.dirs", 64 * 1024), home);
  if (documents.empty()) documents = home == "/" ? "/Documents" : home + "/Documents";
  const FilePath directory(documents);
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  return std::filesystem::is_directory(directory, ignored) ? directory : FilePath();
}

Text PathForDisplay(const FilePath& path) { return Text(Utf8ToCp936(path.native())); }

FilePath ToFilePath(const Text& path) {
  std::u16string units = Cp936ToUtf16(path.Bytes());
  for (char16_t& unit : units) {
    if (unit == u'\\') unit = u'/';
  }
  return FilePath(Utf16ToUtf8(units));
}

FilePath RunDirectoryPath() {
  // The executable's own bytes up to its last '/', untouched by any code page.
  static const FilePath directory = [] {
    const std::string path = ExecutablePath();
    const std::size_t slash = path.rfind('/');
    return FilePath(slash == std::string::npos ? std::string() : path.substr(0, slash));
  }();
  return directory;
}

Text RunDirectory() {
  static const Text directory = [] {
    std::u16string units = Utf8ToUtf16(ExecutablePath());
    for (char16_t& unit : units) {
      if (unit == u'/') unit = u'\\';
    }
    return DirectoryOf(Text(Utf16ToCp936(units)));
  }();
  return directory;
}

bool WriteWholeFileAt(const FilePath& path, const ByteSet& bytes) {
  if (path.empty()) return false;
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  bool written = WriteAll(descriptor, bytes.Bytes());
  bool closed = CloseDescriptor(descriptor);
  return written && closed;
}

NewFile CreateNewFileAt(const FilePath& path, std::initializer_list<std::string_view> pieces) {
  if (path.empty()) return NewFile::kNotCreated;
  // Anything of that name, a link that leads nowhere too, is left alone
  // before a byte is written; the placing step below decides a race.
  struct stat about {};
  if (lstat(path.c_str(), &about) == 0) return NewFile::kExists;
  static std::atomic<unsigned long> passingNumber{0};
  const FilePath directory = path.parent_path();
  FilePath passing;
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    passing = directory / FilePath(".idwatch-" + std::to_string(getpid()) + "-" + std::to_string(passingNumber++) +
                                   ".part");
    descriptor = open(passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) return NewFile::kNotCreated;
  }
  if (descriptor < 0) return NewFile::kNotCreated;
  bool written = true;
  for (std::string_view piece : pieces) written = written && WriteAll(descriptor, piece);
  written = written && SyncData(descriptor);
  const bool closed = CloseDescriptor(descriptor);
  if (!written || !closed) {
    unlink(passing.c_str());
    return NewFile::kFailed;
  }
  const int placed = PlaceWithoutReplacing(passing, path);
  if (placed != 0) {
    unlink(passing.c_str());
    return placed == EEXIST ? NewFile::kExists : NewFile::kFailed;
  }
  if (!SyncDirectory(directory)) {
    unlink(path.c_str());
    return NewFile::kFailed;
  }
  return NewFile::kWritten;
}

int OpenDataFileAt(const FilePath& path) {
  if (path.empty()) return 0;
  int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return 0;
  int file = OpenFiles().Add(descriptor);
  if (file == 0) CloseDescriptor(descriptor);
  return file;
}

bool WriteTextToFile(int file, const Text& text) {
  return OpenFiles().With(file, [&text](int descriptor) {
    off_t position = lseek(descriptor, 0, SEEK_CUR);
    if (WriteAll(descriptor, text.Bytes())) return true;
    if (position >= 0) lseek(descriptor, position, SEEK_SET);
    return false;
  });
}

bool CloseDataFile(int file) {
  std::optional<int> descriptor = OpenFiles().Remove(file);
  return descriptor && CloseDescriptor(*descriptor);
}

std::string ReadFileStartAt(const FilePath& path, std::size_t most) {
  std::string bytes;
  if (path.empty()) return bytes;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return bytes;
  char chunk[4096];
  while (bytes.size() < most) {
    const ssize_t got = read(descriptor, chunk, std::min(sizeof chunk, most - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  CloseDescriptor(descriptor);
  return bytes;
}

bool ReplaceFileAt(const FilePath& path, std::string_view bytes) {
  if (path.empty() || !path.has_filename()) return false;
  const FilePath directory = path.parent_path();
  std::error_code ignored;
  if (!directory.empty()) std::filesystem::create_directories(directory, ignored);
  FilePath passing = path;
  passing += ".";
  passing += std::to_string(getpid());
  passing += ".tmp";
  unlink(passing.c_str());  // one a killed process of the same number left
  const int descriptor = open(passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  // The data is on the disk before the name points at it: a power cut after
  // the rename never leaves an empty file under the name.
  const bool written = WriteAll(descriptor, bytes) && fsync(descriptor) == 0;
  const bool closed = CloseDescriptor(descriptor);
  if (!written || !closed || rename(passing.c_str(), path.c_str()) != 0) {
    unlink(passing.c_str());
    return false;
  }
  // The rename itself reaches the disk; a directory that cannot be synced
  // still holds the whole file.
  const int folder = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    CloseDescriptor(folder);
  }
  return true;
}

}  // namespace idwatch
