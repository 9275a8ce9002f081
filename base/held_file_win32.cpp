// HeldFile on Windows: a handle opened without sharing, so no other process
// can open the file while it is held.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

#include "base/held_file.h"

namespace idwatch {
namespace {

FileError ErrorOf(DWORD number) {
  switch (number) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::kDiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileError::kDenied;
    default:
      return FileError::kOther;
  }
}

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool HeldFile::IsOpen() const { return handle_ != nullptr; }

HeldFile::Outcome HeldFile::Create(const FilePath& path, FileError& error) {
  Close();
  error = FileError::kNone;
  // No sharing: held from the moment it exists, so nobody else writes to it
  // and every write lands at its end. GENERIC_WRITE, which FlushFileBuffers
  // asks for; DELETE, so that it can be deleted while still held.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD number = GetLastError();
    if (number == ERROR_FILE_EXISTS || number == ERROR_ALREADY_EXISTS) return Outcome::kExists;
    error = ErrorOf(number);
    return Outcome::kFailed;
  }
  path_ = path;
  handle_ = file;
  return Outcome::kHeld;
}

HeldFile::Outcome HeldFile::Take(const FilePath& path) {
  Close();
  // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction of that name is
  // opened itself, not what it leads to, and is then refused below; the
  // deletion that follows a restore would otherwise act on its target.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::kHeldElsewhere : Outcome::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION about{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &about) ||
      (about.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(file);
    return Outcome::kFailed;
  }
  path_ = path;
  handle_ = file;
  return Outcome::kHeld;
}

bool HeldFile::Append(std::string_view bytes, FileError& error) {
  if (!handle_ || bytes.size() > UINT_MAX) {
    error = FileError::kOther;
    return false;
  }
  DWORD written = 0;
  if (WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size()) {
    return true;
  }
  error = written < bytes.size() && GetLastError() == ERROR_SUCCESS ? FileError::kDiskFull : ErrorOf(GetLastError());
  return false;
}

bool HeldFile::Sync(FileError& error) {
  if (!handle_) return true;
  if (FlushFileBuffers(AsHandle(handle_))) return true;
  error = ErrorOf(GetLastError());
  return false;
}

long long HeldFile::Read(char* into, std::size_t size) {
  if (!handle_) return -1;
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(AsHandle(handle_), into, asked, &got, nullptr)) return -1;
  return got;
}

bool HeldFile::Rewind() {
  LARGE_INTEGER start{};
  return handle_ && SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN) != 0;
}

bool HeldFile::CloseAndDelete() {
  if (!handle_) return false;
  // Marked for deletion while still held, so nobody opens it in between.
  FILE_DISPOSITION_INFO dispose{TRUE};
  const bool marked =
      SetFileInformationByHandle(AsHandle(handle_), FileDispositionInfo, &dispose, sizeof dispose) != 0;
  const FilePath path = path_;
  Close();
  if (marked) return true;
  return DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

void HeldFile::Close() {
  if (handle_) CloseHandle(AsHandle(std::exchange(handle_, nullptr)));
  path_ = FilePath();
}

std::vector<FilePath> EntriesNamed(const FilePath& directory, std::string_view prefix, std::string_view suffix) {
  std::vector<FilePath> found;
  const std::wstring widePrefix(prefix.begin(), prefix.end());
  const std::wstring wideSuffix(suffix.begin(), suffix.end());
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::wstring name = entries->path().filename().native();
    if (name.size() >= widePrefix.size() + wideSuffix.size() && name.starts_with(widePrefix) &&
        name.ends_with(wideSuffix)) {
      found.push_back(entries->path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace idwatch
