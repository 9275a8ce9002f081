#pragma once
// The few file operations of the export and of the settings file, and the
// directories they go to.
// Paths are Text (code page 936) written with '\' as on Windows; the platform
// layer converts them: UTF-16 and the W functions on Windows, UTF-8 with '/'
// on Linux. Failures are reported through the results only.
// User-interface thread (the export); RunDirectory and RunDirectoryPath from
// any thread. The export itself uses the FilePath forms (the ...At functions,
// RunDirectoryPath), which keep every character of a path; the Text forms
// are for display.

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/byte_set.h"
#include "base/text.h"

namespace idwatch {

// A path as the platform names it: the file system's own bytes on Linux,
// UTF-16 on Windows. The export keeps its directory in this form, since a
// directory's name need not fit into code page 936 (Linux: "/home/björn");
// the Text form of such a path is for display only.
using FilePath = std::filesystem::path;

// The Text path as the platform names it: UTF-16 on Windows, UTF-8 with '/'
// for '\' on Linux.
FilePath ToFilePath(const Text& path);

// `directory` followed by `name`, a Text whose bytes are appended as
// ToFilePath converts them ("\导出活跃ID....txt" gives "/导出活跃ID....txt"
// on Linux): no separator is added or dropped.
FilePath JoinFilePath(const FilePath& directory, const Text& name);

// The directory of the program's executable as Text (for display), without a
// trailing backslash ("C:\tools", "C:" for the root of drive C). A 0x5C byte
// that is the second byte of a two-byte character is not a backslash. Fixed
// at the first call.
Text RunDirectory();

// The same directory as the platform names it, exactly. On Linux its Text
// form above may have lost characters that code page 936 lacks; this one has
// not; the same holds on Windows, where it is cut from the UTF-16 path.
FilePath RunDirectoryPath();

// The user's documents folder, created when it does not exist yet: where the
// export goes when the program's own directory takes no file (an installed
// program). Windows: the known folder FOLDERID_Documents. Linux: the XDG
// documents directory, XDG_DOCUMENTS_DIR of user-dirs.dirs in
// $XDG_CONFIG_HOME (an absolute path; else ~/.config), read as
// XdgDocumentsDirectory reads it, else $HOME/Documents ($HOME unset or not
// absolute: the home directory of the user database). Empty when there is
// none, or it is not a directory and cannot be made one. Looked up anew at
// every call; any thread.
FilePath DocumentsDirectoryPath();

// The documents directory that the text of a user-dirs.dirs file names, for
// the home directory `home`: the last line of the form
//   XDG_DOCUMENTS_DIR="$HOME/path"   or   XDG_DOCUMENTS_DIR="/absolute/path"
// (blanks allowed around the name and the '='; inside the quotes a backslash
// takes the next character as it is), with "$HOME" replaced by `home`
// ("$HOME" or "$HOME/" alone give `home`) and a trailing '/' dropped. Empty
// when no line names one: a missing entry, an unquoted or relative value,
// junk. Lines starting with '#' are comments.
std::string XdgDocumentsDirectory(std::string_view userDirs, std::string_view home);

// The directory where the user's programs keep their settings, as the
// platform names it; not made here. Linux: $XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config (the home directory as DocumentsDirectoryPath
// finds it). Windows: %APPDATA% when it is an absolute path, else the known
// folder FOLDERID_RoamingAppData. Empty when there is none. Looked up anew at
// every call; any thread.
FilePath ConfigDirectoryPath();

// A path as a person reads it, for the window: the platform's own form ('/'
// on Linux, '\' on Windows) in code page 936, a character that code page
// lacks given as '?'.
Text PathForDisplay(const FilePath& path);

// The part of `path` before its last backslash, stepping by characters so that
// the second byte of a two-byte character is never taken for one; the empty
// text when there is none. RunDirectory applies it to the executable's path.
Text DirectoryOf(const Text& path);

// Creates or truncates the file, writes all bytes and closes it. False for an
// empty path, a file that cannot be created, or a failed write.
bool WriteWholeFile(const Text& path, const ByteSet& bytes);
bool WriteWholeFileAt(const FilePath& path, const ByteSet& bytes);

// At most `most` bytes from the start of the file at `path`: a small file
// that something else may have put there (a settings file), read no further
// whatever its size, and on Linux a pipe of that name without a writer is
// not waited for. Empty when it cannot be opened or read (a directory too).
std::string ReadFileStartAt(const FilePath& path, std::size_t most);

// Puts a file holding exactly `bytes` at `path` so that the path holds either
// the file that was there or the whole new one, whenever the process or the
// machine stops: the bytes go to a temporary file beside it (named after the
// process), which is synced and renamed over `path`; on Linux the directory
// is synced after. The directory, and those above it, are made when missing.
// False when any step fails; the temporary file is then removed and the file
// that was there is untouched.
bool ReplaceFileAt(const FilePath& path, std::string_view bytes);

// What CreateNewFileAt did.
enum class NewFile {
  kWritten,     // the file is there, whole, and on the disk: its bytes and its name synced
  kExists,      // something of that name is there already (a file, a directory, a link): untouched
  kNotCreated,  // the directory takes no file (missing, read-only, a file): nothing was made
  kFailed,      // writing or syncing failed (a full disk): nothing of it is left
};

// Makes the file only when nothing of that name exists, so an existing file,
// whoever made it and when, is never emptied or written over; and makes it
// whole or not at all. `pieces` are written one after the other into a
// passing file of the same directory (".idwatch-<process>-<n>.part"),
// which is synced to the disk (fdatasync, FlushFileBuffers) and closed, and
// only then given the name by a step that never replaces anything: link(2),
// else a rename that refuses to (renameat2 RENAME_NOREPLACE), else a rename
// onto an empty file of that name made just before (O_EXCL) where the file
// system has neither; on Windows MoveFileExW without
// MOVEFILE_REPLACE_EXISTING. On Linux the directory is synced last, so the
// name is on the disk too. A failure removes what was written; a process
// killed midway leaves at most the passing file, never a cut file of the
// name.
NewFile CreateNewFileAt(const FilePath& path, std::initializer_list<std::string_view> pieces);

// Opens an existing file for reading and writing, shared with other openers,
// positioned at its start. A non-zero file number, or 0 on any failure (an
// empty path, a missing file: nothing is created).
int OpenDataFile(const Text& path);
int OpenDataFileAt(const FilePath& path);

// Writes the text's bytes at the file's position and moves past them. False
// for a file number that OpenDataFile did not return, or a failed write (the
// position is then where it was).
bool WriteTextToFile(int file, const Text& text);

// Closes a file that OpenDataFile returned; false for any other number (one
// already closed too), or when closing reports that written bytes were lost.
bool CloseDataFile(int file);

}  // namespace idwatch
