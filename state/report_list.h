#pragma once
// ReportList: the rows of the report list ip超级列表 (columns 0 "序号",
// 1 "ID", 2 "时间"), the only store of the collected IDs. The window shows
// this model; it keeps no copy of its own.
//
// Every member may be called from any thread and is one step: a reader sees
// a change either whole or not at all. Rows are indexed from 0 at the top,
// columns from 0 at the left. The list only grows.
//
// Change notices: a window that shows the list sets a listener, a plain
// wake-up. The list records its changes and wakes the listener at most once
// until the window takes them (TakeChanges): the window's notice (a posted
// message, a queued call) runs later on its own thread and asks for all that
// changed since it last asked, however many changes came in between. Nobody
// waits for the window, and a window that lags behind holds one pending
// notice, not one per change.
//
// The contract both windows rely on: new rows arrive at the top. A window
// shows the rows it was told of as the list's *bottom* N rows
// (CellTextOfBottomRows), so that rows added since, not yet announced to
// it, never shift what it shows or finds. That holds only while every row
// added goes in at the top, as InsertIdIfNew does (the collection adds rows
// no other way), and while no row is ever removed or moved: the list only
// grows, at the top. InsertRow at any other position keeps its
// meaning for the list itself, but a window lagging behind shows the wrong
// rows until it has taken that change; nothing in the program calls it so.
// The exported rows are counted the same way (MainWindow::UnexportedRows):
// an export's snapshot of N rows is the bottom N rows from then on. Anyone
// changing where rows go must change the windows, the export count and the
// recovery file's restore order (recovery_file.h) with it.

#include <cstddef>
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

  // What one change did.
  struct Change {
    enum class Kind { RowInserted, CellSet };
    Kind kind;
    int row;     // the inserted row's index, or the changed cell's row, as
                 // the list stood right after this change
    int column;  // the changed cell's column; 0 for RowInserted
  };
  // What changed since the changes were last taken.
  struct Changes {
    std::vector<Change> changes;  // in the order they were made
    // The changes are not known: more than kMaxPendingChanges piled up
    // before anyone took them, or the listener was just set. The window
    // shows the list anew from rowCount; `changes` is empty.
    bool startOver = false;
    int rowCount = 0;  // the rows the list held when they were taken
  };
  // Changes beyond this many, not taken, collapse into startOver, so a
  // window that stops taking them costs no more memory than this.
  static constexpr std::size_t kMaxPendingChanges = std::size_t{1} << 16;

  // The wake-up: called on the thread that made a change, with the list
  // locked, at most once between two TakeChanges. It only posts the window's
  // notice and returns whether the notice is on its way (when not, the next
  // change calls it again); it must not read or change the list, nor wait
  // for another thread. A listener that throws counts as not posted.
  using ChangeListener = std::function<bool()>;

  // Where every row InsertIdIfNew adds is kept outside the process (the
  // recovery file). Called on the thread that added the row, with the list
  // locked, in the order the rows are added, right after the row is in: it
  // must hand the row on and return, never read or change the list, nor
  // wait for another thread. Rows made by InsertRow and cells changed by
  // SetCellText are not told: the collection adds rows only through
  // InsertIdIfNew, and those rows are what it keeps.
  class RowSink {
   public:
    virtual ~RowSink() = default;
    // `caption` is the row's number in column 0; `firstSeen` its column 2.
    virtual void RowAdded(std::uint32_t caption, std::string_view id, const std::optional<DateTime>& firstSeen) = 0;
  };

  ReportList() = default;
  ReportList(const ReportList&) = delete;
  ReportList& operator=(const ReportList&) = delete;

  int RowCount() const;

  // The cell's whole text; the empty text for a row or column outside the
  // list. Never fails.
  Text CellText(int row, int column = 0) const;

  // The cell of row `row` counted from the top of the bottom `rowCount` rows
  // (see the contract above).
  // A window that was told of `rowCount` rows shows this cell in its row
  // `row` while the rows added since, all at the top (where the collection
  // cycle inserts), are not announced to it yet. The empty text for a cell
  // outside those rows.
  // With `mostBytes`, at most that many bytes of the cell: a longer text is
  // cut before the first character that would not fit whole (a byte from 81
  // to FE leads a pair of bytes; a four-byte code is two such pairs, and may
  // be cut between them). Only that start is copied, so a window that shows
  // the start of a cell costs the same however long the ID is.
  static constexpr std::size_t kWholeCell = SIZE_MAX;
  Text CellTextOfBottomRows(int rowCount, int row, int column, std::size_t mostBytes = kWholeCell) const;

  // Inserts a row before the row at `position` (0 is the top); a negative
  // position or one at or past the row count appends at the bottom. Only
  // position 0 keeps the windows' contract above. The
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

  // A row as the sink was told of it when InsertIdIfNew added it.
  struct AddedRow {
    std::uint32_t caption = 0;  // its number in column 0: the row count when it was added
    std::string id;
    std::optional<DateTime> firstSeen;  // nothing when it has none, or one no date can hold
  };
  // The rows from the `from`-th from the bottom on (0 is the bottom row, the
  // first added), bottom up: the order InsertIdIfNew added them in. At most
  // `most` rows, and no more once their IDs come to `mostBytes` (one row at
  // least, when there is one). Empty once `from` reaches the top. As one
  // step. Lets a sink that missed rows (the recovery file on a full disk)
  // catch up.
  std::vector<AddedRow> RowsFromBottom(int from, int most, std::size_t mostBytes) const;

  // Every cell of `column`, top to bottom, each followed by CR LF, taken as
  // one step (one consistent snapshot). Empty for an empty list or a column
  // outside the list. `rowsTaken`, when given, gets the number of rows the
  // snapshot holds.
  Text ColumnLines(int column, int* rowsTaken = nullptr) const;

  // Replaces the sink (nullptr removes it). When this returns the previous
  // sink is not running and will never be called again. The sink must
  // outlive its time as the sink.
  void SetRowSink(RowSink* sink);

  // Replaces the listener (an empty one removes it). When this returns, the
  // previous listener is not running and will never be called again, so a
  // front-end may destroy what it captured. Changes are recorded only while
  // a listener is set; the first take after setting one starts over.
  void SetChangeListener(ChangeListener listener);

  // The changes since the last take, with the row count, as one step; the
  // next change wakes the listener again. The window calls this when its
  // notice arrives, and once right after setting the listener.
  Changes TakeChanges();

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

  // Called with mutex_ held, after every change: records it and wakes the
  // listener unless a notice is already on its way.
  void Announce(const Change& change);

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
  Text CellLocked(std::size_t slot, int column, std::size_t mostBytes = kWholeCell) const;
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

  RowSink* sink_ = nullptr;  // guarded by mutex_

  // The change notices, guarded by mutex_ as well.
  ChangeListener listener_;
  std::vector<Change> pending_;  // not taken yet; empty while startOver_
  bool startOver_ = false;
  bool woken_ = false;  // the listener's notice is on its way
};

}  // namespace idwatch
