#include "tests/support/temp_directory.h"

#include <atomic>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "base/codepage.h"
#include "base/date_time.h"

namespace idwatch {

Text PathToText(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return TextFromUtf8(std::string(utf8.begin(), utf8.end()));
}

std::filesystem::path TextToPath(const Text& path) {
  std::string utf8 = TextToUtf8(path);
  for (char& c : utf8) {
    if (c == '\\') c = static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void TakeExportNames(const std::filesystem::path& directory, int seconds) {
  const std::time_t now = std::time(nullptr);
  for (std::time_t at = now - 1; at <= now + seconds; ++at) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &at);
#else
    localtime_r(&at, &local);
#endif
    const DateTime time{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
    const Text stem = TextFromUtf8("导出活跃ID") + DateTimeToText(time);
    for (int number = 1; number <= kExportNamesPerSecond; ++number) {
      std::string suffix;
      if (number > 1) {
        suffix += '(';
        suffix += std::to_string(number);
        suffix += ')';
      }
      suffix += ".txt";
      std::filesystem::create_directory(directory / TextToPath(stem + Text(suffix)));
    }
  }
}

std::filesystem::path MoveAway(const std::filesystem::path& directory) {
  std::filesystem::path moved = directory;
  moved += "-moved";
  std::filesystem::rename(directory, moved);
  return moved;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDirectory::TempDirectory() {
  static std::atomic<unsigned> made{0};
  const std::string name = "idwatch-test-" + std::to_string(std::random_device{}()) + "-" +
                           std::to_string(made.fetch_add(1));
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path_);
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace idwatch
