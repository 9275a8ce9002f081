#include "state/report_list.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

#include "base/memory_exhausted.h"
#include "base/numbers.h"

namespace idwatch {
namespace {

bool IsColumn(int column) { return column >= 0 && column < ReportList::kColumnCount; }

// The longest start of `bytes` of at most `mostBytes` bytes that ends where
// a character does (CharacterLengthAt: a four-byte code stays whole). Costs
// at most `mostBytes` steps, however long the text.
std::string_view WholeCharactersWithin(std::string_view bytes, std::size_t mostBytes) {
  if (bytes.size() <= mostBytes) return bytes;
  std::size_t end = 0;
  for (;;) {
    const std::size_t step = CharacterLengthAt(bytes, end);
    if (end + step > mostBytes) break;
    end += step;
  }
  return bytes.substr(0, end);
}

Text StartOf(const Text& text, std::size_t mostBytes) {
  if (text.Bytes().size() <= mostBytes) return text;
  return Text(WholeCharactersWithin(text.Bytes(), mostBytes));
}

// caption_ values that are no number.
constexpr std::uint32_t kNoCaption = 0xFFFFFFFF;
constexpr std::uint32_t kCaptionText = 0xFFFFFFFE;
// time_ values that are no packed time.
constexpr std::uint64_t kNoTime = 0;
constexpr std::uint64_t kTimeText = ~std::uint64_t{0};

// A date and time in 8 bytes: a marker bit, the year in 16 bits, the other
// parts in 8 bits each; 0 when a part does not fit (then the row keeps the
// text).
std::uint64_t PackTime(const DateTime& time) {
  const int parts[] = {time.month, time.day, time.hour, time.minute, time.second};
  if (time.year < 0 || time.year > 0xFFFF) return 0;
  std::uint64_t packed = std::uint64_t{1} << 56 | static_cast<std::uint64_t>(time.year) << 40;
  int shift = 32;
  for (int part : parts) {
    if (part < 0 || part > 0xFF) return 0;
    packed |= static_cast<std::uint64_t>(part) << shift;
    shift -= 8;
  }
  return packed;
}

DateTime UnpackTime(std::uint64_t packed) {
  DateTime time;
  time.year = static_cast<int>(packed >> 40 & 0xFFFF);
  time.month = static_cast<int>(packed >> 32 & 0xFF);
  time.day = static_cast<int>(packed >> 24 & 0xFF);
  time.hour = static_cast<int>(packed >> 16 & 0xFF);
  time.minute = static_cast<int>(packed >> 8 & 0xFF);
  time.second = static_cast<int>(packed & 0xFF);
  return time;
}

// The number a caption is when NumberToText writes it so; kCaptionText when
// it is some other text.
std::uint32_t CaptionNumber(const Text& caption) {
  const std::string_view bytes = caption.Bytes();
  if (bytes.empty()) return kNoCaption;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  if (error != std::errc() || end != bytes.data() + bytes.size() || value >= kCaptionText) return kCaptionText;
  return NumberToText(static_cast<double>(value)) == caption ? value : kCaptionText;
}

// The length of an ID, as arena_ writes it in front of the ID's bytes.
void AppendLength(std::string& arena, std::size_t length) {
  while (length >= 0x80) {
    arena += static_cast<char>(0x80 | (length & 0x7F));
    length >>= 7;
  }
  arena += static_cast<char>(length);
}

}  // namespace

// ---- the duplicate index ----

template <typename SameId>
bool ReportList::IdIndex::Contains(std::uint32_t hash, SameId sameId) const {
  if (entries_.empty()) return false;
  const std::size_t mask = entries_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t entry = entries_[at];
    if (entry == 0) return false;
    if (static_cast<std::uint32_t>(entry >> 32) == hash &&
        sameId(static_cast<std::uint32_t>(entry & 0xFFFFFFFF) - 1)) {
      return true;
    }
  }
}

void ReportList::IdIndex::Add(std::uint32_t hash, std::uint32_t slot) {
  if ((used_ + 1) * 2 > entries_.size()) Grow();
  const std::size_t mask = entries_.size() - 1;
  std::size_t at = hash & mask;
  while (entries_[at] != 0) at = (at + 1) & mask;
  entries_[at] = std::uint64_t{hash} << 32 | (std::uint64_t{slot} + 1);
  ++used_;
}

void ReportList::IdIndex::Remove(std::uint32_t hash, std::uint32_t slot) {
  if (entries_.empty()) return;
  const std::size_t mask = entries_.size() - 1;
  const std::uint64_t wanted = std::uint64_t{hash} << 32 | (std::uint64_t{slot} + 1);
  std::size_t hole = hash & mask;
  while (entries_[hole] != wanted) {
    if (entries_[hole] == 0) return;
    hole = (hole + 1) & mask;
  }
  // Backward shift: an entry further on moves into the hole when its home
  // lies at or before the hole (cyclically), so every probe still finds it.
  for (std::size_t next = (hole + 1) & mask; entries_[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = static_cast<std::uint32_t>(entries_[next] >> 32) & mask;
    const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (movable) {
      entries_[hole] = entries_[next];
      hole = next;
    }
  }
  entries_[hole] = 0;
  --used_;
}

void ReportList::IdIndex::MoveUp(std::uint32_t hash, std::uint32_t slot) {
  const std::size_t mask = entries_.size() - 1;
  const std::uint64_t wanted = std::uint64_t{hash} << 32 | (std::uint64_t{slot} + 1);
  for (std::size_t at = hash & mask; entries_[at] != 0; at = (at + 1) & mask) {
    if (entries_[at] == wanted) {
      ++entries_[at];
      return;
    }
  }
}

void ReportList::IdIndex::Grow() {
  std::vector<std::uint64_t> old(entries_.empty() ? 16 : entries_.size() * 2, 0);
  old.swap(entries_);
  const std::size_t mask = entries_.size() - 1;
  for (std::uint64_t entry : old) {
    if (entry == 0) continue;
    std::size_t at = static_cast<std::uint32_t>(entry >> 32) & mask;
    while (entries_[at] != 0) at = (at + 1) & mask;
    entries_[at] = entry;
  }
}

std::uint32_t ReportList::HashOf(std::string_view id) {
  const std::uint64_t hash = std::hash<std::string_view>{}(id);
  return static_cast<std::uint32_t>(hash ^ hash >> 32);
}

// ---- the rows ----

std::string_view ReportList::IdAt(std::size_t slot) const {
  const char* at = arena_.data() + idAt_[slot];
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  return {at, length};
}

bool ReportList::HoldsIdLocked(std::string_view id) const {
  if (id.empty()) return emptyIds_ > 0;
  return idIndex_.Contains(HashOf(id), [&](std::uint32_t slot) { return IdAt(slot) == id; });
}

void ReportList::SetId(std::size_t slot, std::string_view id) {
  const std::string_view old = IdAt(slot);
  if (old.empty()) {
    --emptyIds_;
  } else {
    idIndex_.Remove(HashOf(old), static_cast<std::uint32_t>(slot));
    deadArenaBytes_ += static_cast<std::size_t>(old.data() + old.size() - (arena_.data() + idAt_[slot]));
    idBytes_ -= old.size();
  }
  if (id.empty()) {
    idAt_[slot] = 0;
    ++emptyIds_;
  } else {
    idAt_[slot] = arena_.size();
    AppendLength(arena_, id.size());
    arena_.append(id);
    idBytes_ += id.size();
    idIndex_.Add(HashOf(id), static_cast<std::uint32_t>(slot));
  }
  // IDs replaced by hand leave their bytes behind: once they are most of the
  // arena, it is written anew.
  if (deadArenaBytes_ > 4096 && deadArenaBytes_ > arena_.size() / 2) CompactArena();
}

void ReportList::CompactArena() {
  std::string compact(1, '\0');
  compact.reserve(arena_.size() - deadArenaBytes_);
  for (std::size_t slot = 0; slot < idAt_.size(); ++slot) {
    const std::string_view id = IdAt(slot);
    if (id.empty()) continue;
    const std::size_t at = compact.size();
    AppendLength(compact, id.size());
    compact.append(id);
    idAt_[slot] = at;
  }
  arena_ = std::move(compact);
  deadArenaBytes_ = 0;
}

void ReportList::SetCaption(std::size_t slot, const Text& caption) {
  const std::uint32_t number = CaptionNumber(caption);
  caption_[slot] = number;
  if (number == kCaptionText) {
    captionTexts_[static_cast<std::uint32_t>(slot)] = caption;
  } else {
    captionTexts_.erase(static_cast<std::uint32_t>(slot));
  }
}

void ReportList::SetTime(std::size_t slot, const Text& time) {
  if (time.IsEmpty()) {
    time_[slot] = kNoTime;
    timeTexts_.erase(static_cast<std::uint32_t>(slot));
  } else {
    time_[slot] = kTimeText;
    timeTexts_[static_cast<std::uint32_t>(slot)] = time;
  }
}

Text ReportList::CellLocked(std::size_t slot, int column, std::size_t mostBytes) const {
  switch (column) {
    case 0: {
      const std::uint32_t number = caption_[slot];
      if (number == kNoCaption) return {};
      if (number == kCaptionText) return StartOf(captionTexts_.at(static_cast<std::uint32_t>(slot)), mostBytes);
      return StartOf(NumberToText(static_cast<double>(number)), mostBytes);
    }
    case kIdColumn:
      return Text(WholeCharactersWithin(IdAt(slot), mostBytes));
    default: {
      const std::uint64_t time = time_[slot];
      if (time == kNoTime) return {};
      if (time == kTimeText) return StartOf(timeTexts_.at(static_cast<std::uint32_t>(slot)), mostBytes);
      return StartOf(DateTimeToClockText(UnpackTime(time)), mostBytes);
    }
  }
}

void ReportList::InsertLocked(int position, std::uint32_t captionNumber, const Text* captionText) {
  const std::size_t count = idAt_.size();
  // Rows from `position` down sit in slots 0 .. count - position - 1.
  const std::size_t slot = count - static_cast<std::size_t>(position);
  if (slot == count) {
    idAt_.push_back(0);
    caption_.push_back(captionNumber);
    time_.push_back(kNoTime);
  } else {
    // Every slot from here up moves by one: in the index (the top first, so
    // that no two entries of one ID ever name the same slot) and the maps too.
    for (std::size_t above = count; above-- > slot;) {
      const std::string_view id = IdAt(above);
      if (!id.empty()) idIndex_.MoveUp(HashOf(id), static_cast<std::uint32_t>(above));
    }
    idAt_.insert(idAt_.begin() + static_cast<std::ptrdiff_t>(slot), 0);
    caption_.insert(caption_.begin() + static_cast<std::ptrdiff_t>(slot), captionNumber);
    time_.insert(time_.begin() + static_cast<std::ptrdiff_t>(slot), kNoTime);
    for (auto* texts : {&captionTexts_, &timeTexts_}) {
      std::unordered_map<std::uint32_t, Text> moved;
      for (auto& [at, text] : *texts) moved.emplace(at >= slot ? at + 1 : at, std::move(text));
      texts->swap(moved);
    }
  }
  ++emptyIds_;
  if (captionText) SetCaption(slot, *captionText);
}

// ---- the public members ----

int ReportList::RowCount() const {
  std::lock_guard lock(mutex_);
  return CountLocked();
}

bool ReportList::HoldsCell(int row, int column) const {
  return row >= 0 && row < CountLocked() && IsColumn(column);
}

Text ReportList::CellText(int row, int column) const {
  std::lock_guard lock(mutex_);
  if (!HoldsCell(row, column)) return {};
  return CellLocked(Slot(row), column);
}

Text ReportList::CellTextOfBottomRows(int rowCount, int row, int column, std::size_t mostBytes) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= rowCount || rowCount > CountLocked() || !IsColumn(column)) return {};
  // Slot 0 is the bottom row.
  return CellLocked(static_cast<std::size_t>(rowCount - 1 - row), column, mostBytes);
}

int ReportList::InsertRow(int position, const Text& caption) {
  std::lock_guard lock(mutex_);
  const int count = CountLocked();
  if (count == INT_MAX) return -1;
  if (position < 0 || position > count) position = count;
  InsertLocked(position, kNoCaption, &caption);
  Announce({Change::Kind::RowInserted, position, 0});
  return position;
}

void ReportList::SetCellText(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  if (!HoldsCell(row, column)) return;
  const std::size_t slot = Slot(row);
  switch (column) {
    case 0:
      SetCaption(slot, text);
      break;
    case kIdColumn:
      SetId(slot, text.Bytes());
      break;
    default:
      SetTime(slot, text);
      break;
  }
  Announce({Change::Kind::CellSet, row, column});
}

bool ReportList::InsertIdIfNew(const Text& id, const std::optional<DateTime>& firstSeen) {
  std::lock_guard lock(mutex_);
  if (HoldsIdLocked(id.Bytes())) return false;
  const int count = CountLocked();
  if (count == INT_MAX) return false;
  InsertLocked(0, static_cast<std::uint32_t>(count) + 1, nullptr);
  const std::size_t slot = Slot(0);
  SetId(slot, id.Bytes());
  if (firstSeen) {
    if (const std::uint64_t packed = PackTime(*firstSeen)) {
      time_[slot] = packed;
    } else {
      SetTime(slot, DateTimeToClockText(*firstSeen));
    }
  }
  Announce({Change::Kind::RowInserted, 0, 0});
  if (sink_) sink_->RowAdded(static_cast<std::uint32_t>(count) + 1, id.Bytes(), firstSeen);
  return true;
}

Text ReportList::ColumnLines(int column, int* rowsTaken) const {
  std::lock_guard lock(mutex_);
  if (rowsTaken) *rowsTaken = CountLocked();
  if (!IsColumn(column)) return {};
  const std::size_t count = idAt_.size();
  std::string lines;
  if (column == kIdColumn) {
    CheckLength(idBytes_ + 2 * count);
    lines.resize(idBytes_ + 2 * count);
    // Filled from its end, bottom row first: the rows' offsets and the arena
    // are then read in the order they were written, front to back.
    char* const first = lines.data();
    char* next = first + lines.size();
    const char* const arenaStart = arena_.data();
    for (std::size_t slot = 0; slot < count; ++slot) {
      const std::string_view id = IdAt(slot);
      next -= 2;
      next[0] = '\r';
      next[1] = '\n';
      // Most IDs are short: copied as two words ending where the ID ends,
      // without a call, where the arena and the lines have the bytes before
      // it (those written in front of the ID are overwritten by the rows
      // above).
      const std::size_t idEnd = static_cast<std::size_t>(id.data() - arenaStart) + id.size();
      if (id.size() <= 16 && idEnd >= 16 && next - first >= 16) {
        std::memcpy(next - 16, id.data() + id.size() - 16, 8);
        std::memcpy(next - 8, id.data() + id.size() - 8, 8);
      } else {
        std::memcpy(next - id.size(), id.data(), id.size());
      }
      next -= id.size();
    }
  } else {
    for (std::size_t slot = count; slot-- > 0;) {
      const Text cell = CellLocked(slot, column);
      CheckLength(lines.size() + cell.Bytes().size() + 2);
      lines += cell.Bytes();
      lines += "\r\n";
    }
  }
  // Every piece is a Text or a line end: no NUL to look for.
  return Text::FromNulFreeBytes(std::move(lines));
}

std::vector<ReportList::AddedRow> ReportList::RowsFromBottom(int from, int most, std::size_t mostBytes) const {
  std::vector<AddedRow> rows;
  std::lock_guard lock(mutex_);
  std::size_t bytes = 0;
  for (std::size_t slot = static_cast<std::size_t>(std::max(from, 0));
       slot < idAt_.size() && rows.size() < static_cast<std::size_t>(std::max(most, 0)) &&
       (rows.empty() || bytes < mostBytes);
       ++slot) {
    AddedRow& row = rows.emplace_back();
    row.caption = static_cast<std::uint32_t>(slot) + 1;
    row.id.assign(IdAt(slot));
    const std::uint64_t time = time_[slot];
    if (time != kNoTime && time != kTimeText) row.firstSeen = UnpackTime(time);
    bytes += row.id.size();
  }
  return rows;
}

void ReportList::SetRowSink(RowSink* sink) {
  std::lock_guard lock(mutex_);
  sink_ = sink;
}

void ReportList::SetChangeListener(ChangeListener listener) {
  ChangeListener previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(listener_, std::move(listener));
    std::vector<Change>().swap(pending_);
    startOver_ = true;
    woken_ = false;
  }
  // Whatever the old listener captured is released here, outside the lock.
}

ReportList::Changes ReportList::TakeChanges() {
  std::lock_guard lock(mutex_);
  Changes taken{std::exchange(pending_, {}), startOver_, CountLocked()};
  startOver_ = false;
  woken_ = false;
  return taken;
}

void ReportList::Announce(const Change& change) {
  if (!listener_) return;
  if (!startOver_) {
    if (pending_.size() < kMaxPendingChanges) {
      pending_.push_back(change);
    } else {
      std::vector<Change>().swap(pending_);
      startOver_ = true;
    }
  }
  if (woken_) return;
  try {
    woken_ = listener_();
  } catch (...) {
    woken_ = false;
  }
}

}  // namespace idwatch
