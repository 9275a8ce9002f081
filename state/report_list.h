#pragma once
// ReportList: the rows of the report list ip超级列表 (columns 0 "序号",
// 1 "ID", 2 "时间"), the only store of the collected IDs. The window shows
// this model; it keeps no copy of its own.
//
// Every member may be called from any thread and is one step: a reader sees
// a change either whole or not at all. Rows are indexed from 0 at the top,
// columns from 0 at the left. The list only grows.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date_time.h"
#include "base/text.h"

namespace idwatch {

class ReportList {
 public:
  static constexpr int kColumnCount = 3;
  static constexpr int kIdColumn = 1;

  // What one change did, as the listener learns it.
  struct Change {
    enum class Kind { RowInserted, CellSet };
    Kind kind;
    int row;       // the inserted row's index, or the changed cell's row
    int column;    // the changed cell's column; 0 for RowInserted
    int rowCount;  // the number of rows right after this change
  };
  // Called after every change, on the thread that made it, while the list
  // itself is not locked: it may read the list (later changes may already
  // have been made), but it must not change the list or replace the
  // listener, and must not wait for another thread (a front-end posts a
  // message or queues a call and returns). Calls never overlap and arrive in
  // the order of the changes.
  using ChangeListener = std::function<void(const Change&)>;

  ReportList() = default;
  ReportList(const ReportList&) = delete;
  ReportList& operator=(const ReportList&) = delete;

  int RowCount() const;

  // The cell's whole text; the empty text for a row or column outside the
  // list. Never fails.
  Text CellText(int row, int column = 0) const;

  // Inserts a row before the row at `position` (0 is the top); a negative
  // position or one at or past the row count appends at the bottom. The
  // caption goes into column 0, columns 1 and 2 start empty. Returns the new
  // row's index, or -1 when the list cannot hold another row. Inserting at
  // the top costs the same at any size (amortized); lower down the cost
  // grows with the number of rows above the new one.
  int InsertRow(int position = -1, const Text& caption = {});

  // Replaces the cell's text; a row or column outside the list changes
  // nothing.
  void SetCellText(int row, int column = 0, const Text& text = {});

  // The collection cycle's check-and-insert, as one step: when no row holds
  // `id` in column 1, inserts a row at the top whose caption is the row count
  // plus one (written by NumberToText), whose column 1 is `id` and whose
  // column 2 is the moment it was first seen (DateTimeToClockText; empty
  // without one), and returns true; otherwise changes nothing and returns
  // false. Overlapping callers never add the same ID twice. The check costs
  // the same however many rows the list holds.
  bool InsertIdIfNew(const Text& id, const std::optional<DateTime>& firstSeen = std::nullopt);

  // Every cell of `column`, top to bottom, each followed by CR LF, taken as
  // one step (one consistent snapshot). Empty for an empty list or a column
  // outside the list. `rowsTaken`, when given, gets the number of rows the
  // snapshot holds.
  Text ColumnLines(int column, int* rowsTaken = nullptr) const;

  // Replaces the listener (an empty one removes it). When this returns, the
  // previous listener is not running and will never be called again, so a
  // front-end may destroy what it captured.
  void SetChangeListener(ChangeListener listener);

 private:
  // The IDs' duplicate index: an open-addressing table (linear probing) of
  // the slots that hold a non-empty ID, each entry the ID's 32-bit hash and
  // its slot plus one (0: a free entry). At most half full.
  class IdIndex {
   public:
    // True when an entry of `hash` satisfies `sameId(slot)`.
    template <typename SameId>
    bool Contains(std::uint32_t hash, SameId sameId) const;
    void Add(std::uint32_t hash, std::uint32_t slot);
    void Remove(std::uint32_t hash, std::uint32_t slot);
    // The entry of `hash` for `slot` now names slot + 1 (which no other
    // entry of `hash` may name).
    void MoveUp(std::uint32_t hash, std::uint32_t slot);

   private:
    void Grow();
    std::vector<std::uint64_t> entries_;
    std::size_t used_ = 0;
  };

  static std::uint32_t HashOf(std::string_view id);

  // Called with mutex_ held: numbers the change, releases mutex_, then tells
  // the listener once every earlier change has been told.
  void Announce(std::unique_lock<std::mutex>& lock, const Change& change);

  int CountLocked() const { return static_cast<int>(idAt_.size()); }
  // Where row `row` (0 at the top) sits in the per-row vectors.
  std::size_t Slot(int row) const { return idAt_.size() - 1 - static_cast<std::size_t>(row); }
  bool HoldsCell(int row, int column) const;
  // Inserts a row at `position` with an empty ID and time; its caption is
  // the number `captionNumber`, or `*captionText` as SetCaption sets it.
  void InsertLocked(int position, std::uint32_t captionNumber, const Text* captionText);
  std::string_view IdAt(std::size_t slot) const;
  void SetId(std::size_t slot, std::string_view id);
  void SetCaption(std::size_t slot, const Text& caption);
  void SetTime(std::size_t slot, const Text& time);
  Text CellLocked(std::size_t slot, int column) const;
  bool HoldsIdLocked(std::string_view id) const;
  void CompactArena();

  mutable std::mutex mutex_;
  // The rows, bottom first (slot 0 is the bottom row): the cycle's insertion
  // at the top is an append. Per row 20 bytes plus the index's entries:
  //  - idAt_: where the ID lies in arena_, which holds each ID as its length
  //    (7 bits a byte, low bits first) and its bytes; offset 0 is the empty ID;
  //  - caption_: column 0 as the number it is, or kNoCaption / kCaptionText
  //    (the text is in captionTexts_);
  //  - time_: column 2 as the packed date and time, 0 for none, or
  //    kTimeText (the text is in timeTexts_).
  // Texts that are not a number or a clock time are rare (set by hand): they
  // live in maps by slot.
  std::string arena_ = std::string(1, '\0');
  std::size_t deadArenaBytes_ = 0;  // bytes in arena_ no row points to any more
  std::vector<std::uint64_t> idAt_;
  std::vector<std::uint32_t> caption_;
  std::vector<std::uint64_t> time_;
  std::unordered_map<std::uint32_t, Text> captionTexts_;
  std::unordered_map<std::uint32_t, Text> timeTexts_;
  std::size_t idBytes_ = 0;    // the sum of the IDs' lengths
  std::size_t emptyIds_ = 0;   // rows whose ID is empty (not in the index)
  IdIndex idIndex_;
  std::uint64_t changesMade_ = 0;  // guarded by mutex_

  // Never held together with mutex_ by a changing thread, so a listener may
  // read the list. Held while the listener runs.
  std::mutex listenerMutex_;
  std::condition_variable listenerTurn_;
  std::uint64_t changesTold_ = 0;  // guarded by listenerMutex_
  ChangeListener listener_;
};

}  // namespace idwatch
