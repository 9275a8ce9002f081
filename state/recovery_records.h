#pragma once
// The records of the recovery file, and reading them back.
//
// The file is a sequence of records, appended one at a time and never
// changed. Each record is whole or recognisably not:
//
//   offset  size  field
//   0       2     "IW"
//   2       1     type: 1 the file's start, 2 a row, 3 an export
//   3       1     0
//   4       4     the payload's length (little-endian; at most kMostPayload)
//   8       4     CRC-32 of the payload
//   12      4     CRC-32 of bytes 0 to 11
//   16      ...   the payload
//
//   start:  the format's version, 4 bytes (1)
//   row:    序号 (4 bytes), 1 when 时间 follows (1 byte), its year (2 bytes),
//           month, day, hour, minute, second (1 byte each), then the ID's
//           bytes (code page 936, as the list holds them)
//   export: how many rows the written file took (4 bytes): the rows whose
//           序号 is at most that many
//
// A reader takes every record whose two checksums hold and skips anything
// else byte by byte until the next one that does: a record cut short by a
// power cut or a full disk, garbage, a file of something else entirely. The
// header's own checksum makes a false start in garbage cost a few bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"

namespace idwatch::recovery {

inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr std::size_t kMostPayload = std::size_t{1} << 24;  // 16 MiB: far beyond any ID

std::uint32_t Crc32(std::string_view bytes);

// The records, ready to append. A row whose ID is too long for a record
// gives the empty string.
std::string StartRecord();
std::string RowRecord(std::uint32_t caption, std::string_view id, const std::optional<DateTime>& firstSeen);
std::string ExportRecord(std::uint32_t rows);

struct Row {
  std::uint32_t caption = 0;
  std::string id;
  std::optional<DateTime> firstSeen;
  friend bool operator==(const Row&, const Row&) = default;
};

// What reading one file found besides its rows.
struct Contents {
  std::uint32_t exportedRows = 0; // the last export record's count; 0 without one
  bool damaged = false;           // some bytes were no whole record (skipped)
  bool unreadable = false;        // reading failed part-way: the rows before were handed on
};

// Reads records from `read` (which fills a buffer as HeldFile::Read does:
// the count, 0 at the end, -1 on failure) until the end, handing every row
// to `onRow` (when set) in the order they were written. Memory: at most one
// record's bytes and a chunk, whatever the file's size; the rows are the
// caller's to keep or not.
Contents ReadRecords(const std::function<long long(char*, std::size_t)>& read,
                     const std::function<void(Row&&)>& onRow = {});

}  // namespace idwatch::recovery
