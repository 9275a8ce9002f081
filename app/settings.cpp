#include "app/settings.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/codepage.h"

namespace idwatch {
namespace {

constexpr std::string_view kFirstLine = "[idwatch]";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDelayKey = "delay";
constexpr std::string_view kForumKey = "forum";

// The next line of `text`, without its LF or CR LF, taken off the front.
std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The value as a Text, or nothing when its bytes are not well-formed UTF-8
// (a conversion to UTF-16 and back gives other bytes) or hold a NUL, which
// no Text can.
std::optional<Text> ValueText(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  if (Utf16ToUtf8(Utf8ToUtf16(utf8)) != utf8) return std::nullopt;
  return TextFromUtf8(utf8);
}

void AppendEntry(std::string& text, std::string_view key, const Text& value) {
  if (value.IsEmpty()) return;
  const std::string utf8 = TextToUtf8(value);
  if (utf8.find_first_of("\r\n") != std::string::npos) return;
  text.append(key).append("=").append(utf8).append("\n");
}

}  // namespace

std::string SettingsFileText(const Settings& settings) {
  std::string text(kFirstLine);
  text += '\n';
  AppendEntry(text, kDelayKey, settings.delay);
  AppendEntry(text, kForumKey, settings.forum);
  return text;
}

Settings ParseSettings(std::string_view fileText) {
  Settings settings;
  if (fileText.size() > kMostSettingsBytes) return settings;
  if (fileText.starts_with(kByteOrderMark)) fileText.remove_prefix(kByteOrderMark.size());
  if (TakeLine(fileText) != kFirstLine) return settings;
  while (!fileText.empty()) {
    const std::string_view line = TakeLine(fileText);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    Text* const into = key == kDelayKey ? &settings.delay : key == kForumKey ? &settings.forum : nullptr;
    if (into == nullptr) continue;
    const std::optional<Text> value = ValueText(line.substr(equals + 1));
    *into = value ? *value : Text();
  }
  return settings;
}

Settings ReadSettings(const FilePath& file) {
  // One byte more than the most, so that a larger file is seen as one.
  return ParseSettings(ReadFileStartAt(file, kMostSettingsBytes + 1));
}

bool WriteSettings(const FilePath& file, const Settings& settings) {
  return ReplaceFileAt(file, SettingsFileText(settings));
}

FilePath SettingsFilePath() {
#ifdef _WIN32
  // A portable copy (the zip unpacked anywhere) keeps its settings beside it
  // once an idwatch.ini is there.
  const FilePath runDirectory = RunDirectoryPath();
  if (!runDirectory.empty()) {
    const FilePath beside = JoinFilePath(runDirectory, Text("\\idwatch.ini"));
    std::error_code ignored;
    if (std::filesystem::is_regular_file(beside, ignored)) return beside;
  }
  constexpr const char* kUnderConfig = "\\idwatch\\idwatch.ini";
#else
  constexpr const char* kUnderConfig = "\\idwatch\\idwatch.conf";
#endif
  const FilePath config = ConfigDirectoryPath();
  return config.empty() ? FilePath() : JoinFilePath(config, Text(kUnderConfig));
}

}  // namespace idwatch
