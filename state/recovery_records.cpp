// The recovery file's records: writing and reading them (recovery_records.h).
#include "state/recovery_records.h"

#include <array>
#include <cstring>

namespace idwatch::recovery {
namespace {

enum Type : std::uint8_t { kStart = 1, kRow = 2, kExport = 3 };
constexpr char kMagic[2] = {'I', 'W'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kRowFixed = 12;  // the row payload before the ID
constexpr std::size_t kChunk = 64 * 1024;

const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  return table;
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift & 0xFF);
}

std::uint32_t Get32(const char* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

std::string Record(Type type, std::string_view payload) {
  std::string record;
  record.reserve(kHeaderBytes + payload.size());
  record.append(kMagic, 2);
  record += static_cast<char>(type);
  record += '\0';
  Put32(record, static_cast<std::uint32_t>(payload.size()));
  Put32(record, Crc32(payload));
  Put32(record, Crc32(record));
  record.append(payload);
  return record;
}

// The row a row record's payload holds; nothing when it is malformed.
std::optional<Row> ParseRow(std::string_view payload) {
  if (payload.size() < kRowFixed) return std::nullopt;
  const auto byte = [&](std::size_t at) { return static_cast<int>(static_cast<unsigned char>(payload[at])); };
  Row row;
  row.caption = Get32(payload.data());
  if (byte(4) == 1) {
    row.firstSeen = DateTime{byte(5) | byte(6) << 8, byte(7), byte(8), byte(9), byte(10), byte(11)};
  }
  row.id.assign(payload.substr(kRowFixed));
  return row;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  const auto& table = CrcTable();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string StartRecord() {
  std::string payload;
  Put32(payload, kVersion);
  return Record(kStart, payload);
}

std::string RowRecord(std::uint32_t caption, std::string_view id, const std::optional<DateTime>& firstSeen) {
  if (id.size() > kMostPayload - kRowFixed) return {};
  std::string payload;
  payload.reserve(kRowFixed + id.size());
  Put32(payload, caption);
  // A time whose parts do not fit their bytes is kept without its time.
  const bool timed = firstSeen && firstSeen->year >= 0 && firstSeen->year <= 0xFFFF &&
                     firstSeen->month >= 0 && firstSeen->month <= 0xFF && firstSeen->day >= 0 &&
                     firstSeen->day <= 0xFF && firstSeen->hour >= 0 && firstSeen->hour <= 0xFF &&
                     firstSeen->minute >= 0 && firstSeen->minute <= 0xFF && firstSeen->second >= 0 &&
                     firstSeen->second <= 0xFF;
  payload += static_cast<char>(timed ? 1 : 0);
  const DateTime t = timed ? *firstSeen : DateTime{};
  for (int part : {t.year & 0xFF, t.year >> 8 & 0xFF, t.month, t.day, t.hour, t.minute, t.second}) {
    payload += static_cast<char>(timed ? part : 0);
  }
  payload.append(id);
  return Record(kRow, payload);
}

std::string ExportRecord(std::uint32_t rows) {
  std::string payload;
  Put32(payload, rows);
  return Record(kExport, payload);
}

Contents ReadRecords(const std::function<long long(char*, std::size_t)>& read,
                     const std::function<void(Row&&)>& onRow) {
  Contents contents;
  std::string buffer;
  std::size_t at = 0;  // where the next record may start in buffer
  bool ended = false;
  // Makes at least `wanted` bytes available from `at`; false at the end.
  const auto have = [&](std::size_t wanted) {
    while (buffer.size() - at < wanted && !ended) {
      if (at > 0 && at >= buffer.size() / 2) {
        buffer.erase(0, at);
        at = 0;
      }
      const std::size_t old = buffer.size();
      buffer.resize(old + kChunk);
      const long long got = read(buffer.data() + old, kChunk);
      buffer.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got < 0) contents.unreadable = true;
      if (got <= 0) ended = true;
    }
    return buffer.size() - at >= wanted;
  };
  const auto skip = [&] {
    contents.damaged = true;
    ++at;
  };
  while (have(kHeaderBytes)) {
    const char* header = buffer.data() + at;
    if (header[0] != kMagic[0] || header[1] != kMagic[1]) {
      // On to the next possible start, which may lie in the next chunk.
      const void* next = std::memchr(header + 1, kMagic[0], buffer.size() - at - 1);
      at = next ? static_cast<std::size_t>(static_cast<const char*>(next) - buffer.data()) : buffer.size();
      contents.damaged = true;
      continue;
    }
    const std::size_t length = Get32(header + 4);
    if (Crc32(std::string_view(header, 12)) != Get32(header + 12) || length > kMostPayload || header[3] != 0) {
      skip();
      continue;
    }
    const std::uint32_t payloadCrc = Get32(header + 8);
    const auto type = static_cast<std::uint8_t>(header[2]);
    if (!have(kHeaderBytes + length)) {
      if (contents.unreadable) break;  // not cut: its rest could not be read
      skip();  // cut short: the last record of a torn file
      continue;
    }
    const std::string_view payload(buffer.data() + at + kHeaderBytes, length);
    if (Crc32(payload) != payloadCrc) {
      skip();
      continue;
    }
    if (type == kRow) {
      if (payload.size() < kRowFixed) {
        contents.damaged = true;
      } else if (onRow) {
        if (std::optional<Row> row = ParseRow(payload)) onRow(std::move(*row));
      }
    } else if (type == kExport && length == 4) {
      contents.exportedRows = Get32(payload.data());
    }
    at += kHeaderBytes + length;
  }
  // A tail too short for a header, unless reading broke off in it.
  if (at < buffer.size() && !contents.unreadable) contents.damaged = true;
  return contents;
}

}  // namespace idwatch::recovery
