#pragma once
// The settings file: what the program remembers from one start to the next,
// the delay and the forum name of the last run the user started, so that a
// new start, after a crash too, shows them again and a bare 检测 watches the
// same forum. One format on both platforms, UTF-8 text:
//
//   [idwatch]
//   delay=10
//   forum=李四
//
// The first line names the file; then one `key=value` a line, the value
// taken byte for byte up to the line's end (LF or CR LF). Lines without '='
// and keys of no meaning here are passed over; of a key given twice the last
// counts.
//
// Where it lives (SettingsFilePath): on Linux $XDG_CONFIG_HOME/idwatch/
// idwatch.conf (~/.config/... when unset or not absolute); on Windows an
// idwatch.ini beside idwatch.exe when there is one (a portable copy keeps its
// own), else %APPDATA%\idwatch\idwatch.ini.
//
// Any thread; nothing here shows anything or fails loudly.

#include <string>
#include <string_view>

#include "base/files.h"
#include "base/text.h"

namespace idwatch {

// The texts of 延时 and 贴吧 as remembered; an empty text is one that is not.
struct Settings {
  Text delay;
  Text forum;
};

// The most of a settings file that is read. The program writes a few dozen
// bytes; a file larger than this is no file of ours and counts as garbled.
inline constexpr std::size_t kMostSettingsBytes = 64 * 1024;

// The file's text for `settings`. A value that the format cannot carry (one
// holding a line break) is left out, so that it is not remembered.
std::string SettingsFileText(const Settings& settings);

// What a file's text remembers. A text that is not a settings file (another
// first line, binary junk, more than kMostSettingsBytes) remembers nothing;
// a value that is not well-formed UTF-8 is not remembered. A UTF-8 byte order
// mark before the first line is allowed, as editors write one.
Settings ParseSettings(std::string_view fileText);

// The settings the file at `file` holds; nothing when there is no such file,
// it cannot be read, or it is garbled. Reads at most kMostSettingsBytes + 1
// bytes, whatever is there (a device, a pipe, a huge file).
Settings ReadSettings(const FilePath& file);

// Replaces the file at `file` by one holding `settings` (ReplaceFileAt: whole
// or not at all, the directory made when missing). False when it could not.
bool WriteSettings(const FilePath& file, const Settings& settings);

// Where this user's settings live on this platform (see above); empty when
// there is nowhere (no home directory). Looked up anew at every call.
FilePath SettingsFilePath();

}  // namespace idwatch
