#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/file_numbers.h"
#include "base/files.h"

// Paths arrive in code page 936 and go to the W functions as UTF-16, so any
// file name works whatever the system's code page is.

namespace idwatch {
namespace {

constexpr DWORD kMaxWrite = 1u << 30;

FileNumbers<HANDLE>& OpenFiles() {
  static FileNumbers<HANDLE> files;
  return files;
}


// Writes every byte, taking up again after a short write; false when the
// system refuses a write.
bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), kMaxWrite));
    if (!WriteFile(file, bytes.data(), size, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::u16string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return std::u16string(path.begin(), path.begin() + length);
    path.resize(path.size() * 2);  // cut off: try a larger buffer
  }
}

}  // namespace

FilePath ConfigDirectoryPath() {
  // %APPDATA% first, so that a process given its own (a test) keeps its
  // settings there.
  std::wstring value(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
  if (length > 0 && length < value.size()) {
    value.resize(length);
    FilePath directory(value);
    if (directory.is_absolute()) return directory;
  }
  PWSTR found = nullptr;
  FilePath directory;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &found)) && found != nullptr) {
    directory = FilePath(std::wstring(found));
  }
  CoTaskMemFree(found);
  return directory;
}

FilePath DocumentsDirectoryPath() {
  PWSTR found = nullptr;
  FilePath directory;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &found)) && found != nullptr) {
    directory = FilePath(std::wstring(found));
  }
  CoTaskMemFree(found);
  return directory;
}

Text PathForDisplay(const FilePath& path) {
  const std::wstring& units = path.native();
  return Text(Utf16ToCp936(std::u16string(units.begin(), units.end())));
}

FilePath ToFilePath(const Text& path) {
  std::u16string units = Cp936ToUtf16(path.Bytes());
  return FilePath(std::wstring(units.begin(), units.end()));
}

Text RunDirectory() {
  static const Text directory = DirectoryOf(Text(Utf16ToCp936(ExecutablePath())));
  return directory;
}

FilePath RunDirectoryPath() {
  // Cut from the UTF-16 path itself, so a directory whose name code page 936
  // cannot write (Cyrillic, accents, emoji) is still the right one. In UTF-16
  // a backslash unit is always a backslash. "C:" for the root of a drive.
  static const FilePath directory = [] {
    const std::u16string path = ExecutablePath();
    const std::size_t slash = path.rfind(u'\\');
    const std::u16string cut = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
    return FilePath(std::wstring(cut.begin(), cut.end()));
  }();
  return directory;
}

bool WriteWholeFileAt(const FilePath& path, const ByteSet& bytes) {
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = WriteAll(file, bytes.Bytes());
  bool closed = CloseHandle(file) != 0;
  return written && closed;
}

NewFile CreateNewFileAt(const FilePath& path, std::initializer_list<std::string_view> pieces) {
  if (path.empty()) return NewFile::kNotCreated;
  // Anything of that name is left alone before a byte is written; the move
  // below decides a race.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return NewFile::kExists;
  static std::atomic<unsigned long> passingNumber{0};
  FilePath passing;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    passing = path.parent_path() / FilePath(L".idwatch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                            std::to_wstring(passingNumber++) + L".part");
    file = CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return NewFile::kNotCreated;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return NewFile::kNotCreated;
  bool written = true;
  for (std::string_view piece : pieces) written = written && WriteAll(file, piece);
  written = written && FlushFileBuffers(file) != 0;
  const bool closed = CloseHandle(file) != 0;
  if (!written || !closed) {
    DeleteFileW(passing.c_str());
    return NewFile::kFailed;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move never replaces anything;
  // MOVEFILE_WRITE_THROUGH returns once the new name is on the disk.
  if (MoveFileExW(passing.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return NewFile::kWritten;
  const DWORD error = GetLastError();
  DeleteFileW(passing.c_str());
  const bool there = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
                     GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  return there ? NewFile::kExists : NewFile::kFailed;
}

int OpenDataFileAt(const FilePath& path) {
  if (path.empty()) return 0;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int number = OpenFiles().Add(file);
  if (number == 0) CloseHandle(file);
  return number;
}

bool WriteTextToFile(int file, const Text& text) {
  return OpenFiles().With(file, [&text](HANDLE handle) {
    LARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    bool known = SetFilePointerEx(handle, zero, &position, FILE_CURRENT) != 0;
    if (WriteAll(handle, text.Bytes())) return true;
    if (known) SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return false;
  });
}

bool CloseDataFile(int file) {
  std::optional<HANDLE> handle = OpenFiles().Remove(file);
  return handle && CloseHandle(*handle) != 0;
}

std::string ReadFileStartAt(const FilePath& path, std::size_t most) {
  std::string bytes;
  if (path.empty()) return bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  while (bytes.size() < most) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(sizeof chunk, most - bytes.size()));
    if (!ReadFile(file, chunk, wanted, &got, nullptr) || got == 0) break;
    bytes.append(chunk, got);
  }
  CloseHandle(file);
  return bytes;
}

bool ReplaceFileAt(const FilePath& path, std::string_view bytes) {
  if (path.empty() || !path.has_filename()) return false;
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  FilePath passing = path;
  passing += L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  HANDLE file = CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The data is on the disk before the name points at it.
  const bool written = WriteAll(file, bytes) && FlushFileBuffers(file) != 0;
  const bool closed = CloseHandle(file) != 0;
  if (!written || !closed ||
      !MoveFileExW(passing.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(passing.c_str());
    return false;
  }
  return true;
}

}  // namespace idwatch
