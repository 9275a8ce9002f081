#include "state/report_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <initializer_list>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace idwatch {
namespace {

// Column 0 of every row, top to bottom, joined by "|".
std::string Captions(const ReportList& list) {
  std::string joined;
  for (int row = 0; row < list.RowCount(); ++row) {
    if (row > 0) joined += '|';
    joined += list.CellText(row, 0).Bytes();
  }
  return joined;
}

ReportList& ThreeRows(ReportList& list) {
  list.InsertRow(-1, "a");
  list.InsertRow(-1, "b");
  list.InsertRow(-1, "c");
  return list;
}

TEST(ReportList, InsertRowPlacesTheRowAndReturnsItsIndex) {
  struct Case {
    int position;
    int index;
    const char* captions;
  };
  const Case cases[] = {
      {0, 0, "new|a|b|c"},   {1, 1, "a|new|b|c"},  {2, 2, "a|b|new|c"},
      {3, 3, "a|b|c|new"},   {4, 3, "a|b|c|new"},  {-1, 3, "a|b|c|new"},
      {-7, 3, "a|b|c|new"},  {INT_MAX, 3, "a|b|c|new"}, {INT_MIN, 3, "a|b|c|new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    ReportList list;
    ThreeRows(list);
    EXPECT_EQ(list.InsertRow(c.position, "new"), c.index);
    EXPECT_EQ(Captions(list), c.captions);
    EXPECT_EQ(list.RowCount(), 4);
    EXPECT_EQ(list.CellText(c.index, 1), Text());
    EXPECT_EQ(list.CellText(c.index, 2), Text());
  }
  ReportList list;
  EXPECT_EQ(list.InsertRow(), 0);
  EXPECT_EQ(list.CellText(0, 0), Text());
}

TEST(ReportList, CellsOutsideTheListReadEmptyAndIgnoreWrites) {
  ReportList list;
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(list.CellText(0, 1), Text());
  list.SetCellText(0, 1, "x");
  EXPECT_EQ(list.RowCount(), 0);

  ThreeRows(list);
  const std::pair<int, int> outside[] = {{3, 0}, {-1, 0}, {0, 3}, {0, -1}, {INT_MAX, 1}, {INT_MIN, 1}};
  for (const auto& [row, column] : outside) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    list.SetCellText(row, column, "x");
    EXPECT_EQ(list.CellText(row, column), Text());
  }
  EXPECT_EQ(Captions(list), "a|b|c");
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list.CellText(row, 1), Text());
    EXPECT_EQ(list.CellText(row, 2), Text());
  }
}

TEST(ReportList, CellTextReadsBackWholeAndDefaultsToColumnZero) {
  ReportList list;
  list.InsertRow(0, "caption");
  const Text longText(std::string(100000, 'x') + "\xD6\xD0");
  list.SetCellText(0, 1, longText);
  list.SetCellText(0, 2, "t");
  EXPECT_EQ(list.CellText(0, 1), longText);
  EXPECT_EQ(list.CellText(0), Text("caption"));
  list.SetCellText(0);
  EXPECT_EQ(list.CellText(0, 0), Text());
  EXPECT_EQ(list.CellText(0, 2), Text("t"));
}

TEST(ReportList, InsertIdIfNewAddsUnknownIdsOnTopWithCountingCaptions) {
  ReportList list;
  EXPECT_TRUE(list.InsertIdIfNew("alice"));
  EXPECT_TRUE(list.InsertIdIfNew("bob"));
  EXPECT_FALSE(list.InsertIdIfNew("alice"));
  EXPECT_FALSE(list.InsertIdIfNew("bob"));
  EXPECT_TRUE(list.InsertIdIfNew("Alice"));  // IDs compare byte for byte
  EXPECT_TRUE(list.InsertIdIfNew({}));
  EXPECT_FALSE(list.InsertIdIfNew({}));

  ASSERT_EQ(list.RowCount(), 4);
  EXPECT_EQ(Captions(list), "4|3|2|1");
  const char* ids[] = {"", "Alice", "bob", "alice"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(list.CellText(row, 1), Text(ids[row]));
    EXPECT_EQ(list.CellText(row, 2), Text());
  }
}

TEST(ReportList, InsertIdIfNewSeesEveryWayARowGetsItsId) {
  ReportList list;
  // A row inserted by InsertRow holds the empty ID until column 1 is set.
  list.InsertRow(-1, "9");
  EXPECT_FALSE(list.InsertIdIfNew({}));

  list.SetCellText(0, 1, "x");
  EXPECT_TRUE(list.InsertIdIfNew({}));
  EXPECT_FALSE(list.InsertIdIfNew("x"));

  // Two rows hold "y"; renaming one of them leaves "y" known.
  list.InsertRow(-1);
  list.SetCellText(2, 1, "y");
  list.SetCellText(0, 1, "y");  // row 0 was the empty ID just added
  EXPECT_TRUE(list.InsertIdIfNew({}));
  list.SetCellText(3, 1, "z");  // one "y" renamed
  EXPECT_FALSE(list.InsertIdIfNew("y"));
  EXPECT_FALSE(list.InsertIdIfNew("z"));

  // Renaming the last holder frees the old ID; other columns never count.
  list.SetCellText(1, 1, "w");  // the other "y"
  list.SetCellText(0, 0, "y");
  list.SetCellText(0, 2, "y");
  EXPECT_TRUE(list.InsertIdIfNew("y"));
  EXPECT_FALSE(list.InsertIdIfNew("w"));
  EXPECT_FALSE(list.InsertIdIfNew("x"));  // untouched all along
}

TEST(ReportList, CellTextOfBottomRowsCountsFromTheTopOfThem) {
  ReportList list;
  list.InsertIdIfNew("a");
  list.InsertIdIfNew("b");
  list.InsertIdIfNew("c");  // top to bottom: c, b, a
  struct Case {
    int rowCount, row, column;
    const char* expected;
  };
  const Case cases[] = {
      {2, 0, 1, "b"}, {2, 1, 1, "a"}, {2, 1, 0, "1"}, {3, 0, 1, "c"}, {1, 0, 1, "a"},
      {2, 2, 1, ""},  {2, -1, 1, ""}, {4, 0, 1, ""},  {0, 0, 1, ""},  {2, 0, 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.CellTextOfBottomRows(c.rowCount, c.row, c.column), Text(c.expected))
        << c.rowCount << " " << c.row << "," << c.column;
  }
}

// What a window that shows only a cell's start reads: at most the bytes it
// asks for, cut where a character ends (a byte from 81 to FE leads a pair;
// 80 and FF stand alone), in every column.
TEST(ReportList, CellTextOfBottomRowsReadsAtMostTheBytesAskedForInWholeCharacters) {
  const auto cat = [](std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (std::string_view part : parts) joined.append(part);
    return joined;
  };
  const std::string_view zhang = "\xD5\xC5";  // 张
  const std::string huge(4 << 20, 'x');
  struct Case {
    const char* name;
    std::string cell;
    std::size_t mostBytes;
    std::string expected;
  };
  const Case cases[] = {
      {"short enough: whole", "abc", 3, "abc"},
      {"ASCII cut", "abcdef", 4, "abcd"},
      {"a pair that would not fit is left out", cat({"a", zhang, zhang}), 4, cat({"a", zhang})},
      {"a cut after a lead byte", cat({zhang, zhang}), 3, cat({zhang})},
      {"80 stands alone before a pair", cat({"\x80", zhang}), 2, "\x80"},
      {"FF stands alone before a pair", cat({"\xFF", zhang, "x"}), 3, cat({"\xFF", zhang})},
      {"a four-byte code that would not fit is left out whole", "\x81\x30\x81\x30z", 3, ""},
      {"a four-byte code that fits", "\x81\x30\x81\x30z", 4, "\x81\x30\x81\x30"},
      {"nothing asked for", "abc", 0, ""},
      {"an enormous ID: only its start", cat({"a", huge}), 5, "axxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportList list;
    list.InsertIdIfNew(Text(c.cell));
    list.SetCellText(0, 0, Text(c.cell));
    list.SetCellText(0, 2, Text(c.cell));
    list.InsertIdIfNew("newer");  // not yet shown: above the rows the window knows
    for (int column = 0; column < ReportList::kColumnCount; ++column) {
      EXPECT_EQ(list.CellTextOfBottomRows(1, 0, column, c.mostBytes), Text(c.expected)) << "column " << column;
    }
    EXPECT_EQ(list.CellTextOfBottomRows(1, 0, 1), Text(c.cell));  // whole without a bound
  }
  // The number and the time a row is given, cut alike.
  ReportList numbered;
  for (int i = 0; i < 10; ++i) numbered.InsertIdIfNew(Text(std::to_string(i)), DateTime{2026, 12, 12, 13, 5, 24});
  EXPECT_EQ(numbered.CellTextOfBottomRows(10, 0, 0, 1), Text("1"));  // "10"
  EXPECT_EQ(numbered.CellTextOfBottomRows(10, 0, 2, 4), Text("2026"));
}

TEST(ReportList, ColumnLinesIsEveryCellTopToBottomWithLineEnds) {
  ReportList list;
  EXPECT_EQ(list.ColumnLines(1), Text());
  list.InsertIdIfNew("fgh");
  list.InsertIdIfNew("de");
  list.InsertIdIfNew("abc");
  list.InsertRow(-1);
  EXPECT_EQ(list.ColumnLines(1), Text("abc\r\nde\r\nfgh\r\n\r\n"));
  EXPECT_EQ(list.ColumnLines(0), Text("3\r\n2\r\n1\r\n\r\n"));
  EXPECT_EQ(list.ColumnLines(2), Text("\r\n\r\n\r\n\r\n"));
  EXPECT_EQ(list.ColumnLines(3), Text());
  EXPECT_EQ(list.ColumnLines(-1), Text());
  int rows = -1;
  list.ColumnLines(1, &rows);
  EXPECT_EQ(rows, 4);
}

// The changes as one line each: "insert <row>" or "set <row>,<column>".
std::vector<std::string> Described(const ReportList::Changes& taken) {
  std::vector<std::string> lines;
  for (const ReportList::Change& change : taken.changes) {
    lines.push_back(change.kind == ReportList::Change::Kind::RowInserted
                        ? "insert " + std::to_string(change.row)
                        : "set " + std::to_string(change.row) + "," + std::to_string(change.column));
  }
  return lines;
}

TEST(ReportList, TakenChangesAreEveryChangeInOrderAfterOneWakeUp) {
  ReportList list;
  int wakeUps = 0;
  list.SetChangeListener([&] {
    ++wakeUps;
    return true;
  });
  list.InsertRow(-1, "before");
  // The first take after the listener was set starts over.
  const ReportList::Changes first = list.TakeChanges();
  EXPECT_TRUE(first.startOver);
  EXPECT_TRUE(first.changes.empty());
  EXPECT_EQ(first.rowCount, 1);

  list.InsertRow(-1, "a");
  list.InsertIdIfNew("x");
  list.InsertIdIfNew("x");      // nothing changes, nothing recorded
  list.SetCellText(1, 2, "t");
  list.SetCellText(5, 2, "t");  // outside: nothing recorded
  list.InsertRow(1);
  EXPECT_EQ(wakeUps, 2);  // one for the row before the first take, one for these four
  const ReportList::Changes taken = list.TakeChanges();
  EXPECT_FALSE(taken.startOver);
  EXPECT_EQ(Described(taken), (std::vector<std::string>{"insert 1", "insert 0", "set 1,2", "insert 1"}));
  EXPECT_EQ(taken.rowCount, 4);

  EXPECT_TRUE(Described(list.TakeChanges()).empty());
  list.SetCellText(0, 0, "y");  // after a take the next change wakes again
  EXPECT_EQ(wakeUps, 3);
  list.SetChangeListener({});
  list.InsertRow(0);  // without a listener nothing is recorded
  EXPECT_EQ(wakeUps, 3);
  const ReportList::Changes without = list.TakeChanges();
  EXPECT_TRUE(without.changes.empty());
  EXPECT_EQ(without.rowCount, 5);
}

// A window that takes the changes while eight threads insert: each take's row
// count is the last one's plus the rows inserted in between, all at the top,
// and no change wakes the listener again before the window took the changes.
TEST(ReportList, ChangesTakenWhileManyThreadsInsertAddUpToTheRows) {
  ReportList list;
  std::atomic<int> wakeUps{0};
  list.SetChangeListener([&] {
    ++wakeUps;
    return true;
  });
  int shownRows = list.TakeChanges().rowCount;
  int takes = 1;
  constexpr int kThreads = 8;
  constexpr int kIdsEach = 300;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list, &running, t] {
      for (int i = 0; i < kIdsEach; ++i) list.InsertIdIfNew(Text(std::to_string(t * kIdsEach + i)));
      --running;
    });
  }
  bool lastTake = false;
  while (!lastTake) {
    lastTake = running == 0;
    const ReportList::Changes taken = list.TakeChanges();
    ++takes;
    ASSERT_FALSE(taken.startOver);
    for (const ReportList::Change& change : taken.changes) {
      ASSERT_EQ(change.kind, ReportList::Change::Kind::RowInserted);
      ASSERT_EQ(change.row, 0);
    }
    ASSERT_EQ(taken.rowCount, shownRows + static_cast<int>(taken.changes.size()));
    shownRows = taken.rowCount;
    ASSERT_LE(wakeUps.load(), takes + 1);
    std::this_thread::yield();
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shownRows, kThreads * kIdsEach);
  list.SetChangeListener({});
}

// Nobody takes the changes: past kMaxPendingChanges they collapse into one
// "start over" with the row count, and recording resumes after the take.
TEST(ReportList, ChangesNobodyTakesCollapseIntoStartingOver) {
  ReportList list;
  list.SetChangeListener([] { return true; });
  list.TakeChanges();
  list.InsertRow(-1, "a");
  for (std::size_t i = 0; i < ReportList::kMaxPendingChanges; ++i) list.SetCellText(0, 2, "t");
  const ReportList::Changes piled = list.TakeChanges();
  EXPECT_TRUE(piled.startOver);
  EXPECT_TRUE(piled.changes.empty());
  EXPECT_EQ(piled.rowCount, 1);

  // Exactly as many as may pile up are kept.
  for (std::size_t i = 0; i < ReportList::kMaxPendingChanges; ++i) list.SetCellText(0, 2, "t");
  const ReportList::Changes kept = list.TakeChanges();
  EXPECT_FALSE(kept.startOver);
  EXPECT_EQ(kept.changes.size(), ReportList::kMaxPendingChanges);

  list.InsertIdIfNew("x");
  EXPECT_EQ(Described(list.TakeChanges()), std::vector<std::string>{"insert 0"});
  list.SetChangeListener({});
}

TEST(ReportList, NoListenerRunsAfterItWasReplaced) {
  ReportList list;
  std::atomic<int> inside{0};
  std::atomic<int> calls{0};
  // A notice that never gets posted: every change calls again.
  list.SetChangeListener([&] {
    ++inside;
    ++calls;
    std::this_thread::yield();
    --inside;
    return false;
  });
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) list.InsertIdIfNew(Text(std::to_string(i)));
  });
  while (calls < 100) std::this_thread::yield();
  list.SetChangeListener({});
  EXPECT_EQ(inside, 0);
  const int callsAfterRemoval = calls;
  while (list.RowCount() < callsAfterRemoval + 100) std::this_thread::yield();
  stop = true;
  writer.join();
  EXPECT_EQ(calls, callsAfterRemoval);
}

TEST(ReportList, ThrowingListenerCountsAsNotPostedAndStallsNothing) {
  ReportList list;
  int calls = 0;
  list.SetChangeListener([&]() -> bool {
    ++calls;
    throw std::runtime_error("listener failed");
  });
  EXPECT_TRUE(list.InsertIdIfNew("a"));
  EXPECT_TRUE(list.InsertIdIfNew("b"));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(list.RowCount(), 2);
}

}  // namespace
// RowsFromBottom gives the rows as InsertIdIfNew added them, bottom up, in
// bounded batches: what a sink that missed rows needs to catch up.
TEST(ReportList, RowsFromBottomAreTheAddedRowsInBoundedBatches) {
  ReportList list;
  const DateTime seen{2026, 12, 13, 4, 5, 6};
  list.InsertIdIfNew("a", seen);
  list.InsertIdIfNew("bbbb");
  list.InsertIdIfNew("cc", DateTime{70000, 1, 1, 0, 0, 0});  // no date can hold it
  list.InsertIdIfNew("d", seen);
  struct Case {
    int from, most;
    std::size_t mostBytes;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {0, 10, 100, {"a", "bbbb", "cc", "d"}},
      {1, 2, 100, {"bbbb", "cc"}},
      {0, 10, 5, {"a", "bbbb"}},   // stops once the IDs come to 5 bytes
      {1, 10, 1, {"bbbb"}},        // one row at least
      {4, 10, 100, {}},            // at the top
      {9, 10, 100, {}},
      {-3, 1, 100, {"a"}},
      {0, 0, 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.most) + " " + std::to_string(c.mostBytes));
    std::vector<std::string> ids;
    for (const ReportList::AddedRow& row : list.RowsFromBottom(c.from, c.most, c.mostBytes)) ids.push_back(row.id);
    EXPECT_EQ(ids, c.ids);
  }
  const std::vector<ReportList::AddedRow> rows = list.RowsFromBottom(0, 10, 100);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].caption, 1u);
  EXPECT_EQ(rows[3].caption, 4u);
  EXPECT_EQ(rows[0].firstSeen, seen);
  EXPECT_EQ(rows[1].firstSeen, std::nullopt);
  EXPECT_EQ(rows[2].firstSeen, std::nullopt);
}

TEST(ReportList, ColumnTwoHoldsWhenTheIdWasFirstSeen) {
  ReportList list;
  EXPECT_TRUE(list.InsertIdIfNew("alice", DateTime{2026, 12, 12, 13, 5, 24}));
  EXPECT_FALSE(list.InsertIdIfNew("alice", DateTime{2026, 12, 12, 13, 9, 0}));  // the first sighting stays
  EXPECT_TRUE(list.InsertIdIfNew("bob", DateTime{2027, 1, 2, 3, 4, 5}));
  EXPECT_EQ(list.CellText(1, 2), Text("2026-12-12 13:05:24"));
  EXPECT_EQ(list.CellText(0, 2), Text("2027-01-02 03:04:05"));
  EXPECT_EQ(list.ColumnLines(1), Text("bob\r\nalice\r\n"));  // the export's column is untouched
}


// The list against a plain model of it (three texts a row, IDs counted by
// scanning) over long random runs of every change: insertions anywhere,
// cells set to numbers, clock times, other texts and empty ones, IDs that
// repeat, IDs long enough to need two length bytes, and enough renaming that
// the ID store is rewritten now and then.
TEST(ReportList, AgreesWithAPlainModelOverRandomChanges) {
  struct Row {
    std::string cells[ReportList::kColumnCount];
  };
  std::uint32_t seed = 11;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  const std::string longId(300, 'L');
  const std::vector<std::string> ids = {"", "a", "b", "bob", "\xD6\xD0\xCE\xC4", "a ", longId, longId + "2",
                                        std::string(130, 'm')};
  const std::vector<std::string> texts = {"", "0", "1", "12", "007", "-3", "4294967295", "4294967294", "x",
                                          "2026-12-12 13:05:24", "1e+015", "a"};
  const DateTime times[] = {{2026, 12, 12, 13, 5, 24}, {70000, 1, 2, 3, 4, 5}, {2026, -1, 2, 3, 4, 5},
                            {0, 0, 0, 0, 0, 0}};
  for (int run = 0; run < 20; ++run) {
    ReportList list;
    std::vector<Row> model;
    auto holds = [&model](const std::string& id) {
      return std::any_of(model.begin(), model.end(), [&](const Row& row) { return row.cells[1] == id; });
    };
    for (int step = 0; step < 600; ++step) {
      const std::uint32_t kind = next(10);
      if (kind < 2) {
        const int position = static_cast<int>(next(static_cast<std::uint32_t>(model.size()) + 3)) - 1;
        const std::string& caption = texts[next(static_cast<std::uint32_t>(texts.size()))];
        const int index = list.InsertRow(position, Text(caption));
        const int expected = position < 0 || position > static_cast<int>(model.size())
                                 ? static_cast<int>(model.size())
                                 : position;
        ASSERT_EQ(index, expected);
        model.insert(model.begin() + expected, Row{{caption, "", ""}});
      } else if (kind < 6 && !model.empty()) {
        const int row = static_cast<int>(next(static_cast<std::uint32_t>(model.size())));
        const int column = static_cast<int>(next(ReportList::kColumnCount));
        const std::string& text = column == 1 ? ids[next(static_cast<std::uint32_t>(ids.size()))]
                                              : texts[next(static_cast<std::uint32_t>(texts.size()))];
        list.SetCellText(row, column, Text(text));
        model[row].cells[column] = text;
      } else {
        const std::string& id = ids[next(static_cast<std::uint32_t>(ids.size()))];
        const bool timed = next(2) == 0;
        const DateTime& time = times[next(4)];
        const bool fresh = !holds(id);
        ASSERT_EQ(list.InsertIdIfNew(Text(id), timed ? std::optional(time) : std::nullopt), fresh);
        if (fresh) {
          const std::string caption = std::to_string(model.size() + 1);
          model.insert(model.begin(),
                       Row{{caption, id, timed ? std::string(DateTimeToClockText(time).Bytes()) : ""}});
        }
      }
      ASSERT_EQ(list.RowCount(), static_cast<int>(model.size()));
      if (step % 40 != 39) continue;
      for (int column = 0; column < ReportList::kColumnCount; ++column) {
        std::string lines;
        for (std::size_t row = 0; row < model.size(); ++row) {
          ASSERT_EQ(list.CellText(static_cast<int>(row), column), Text(model[row].cells[column]))
              << "run " << run << " step " << step << " row " << row << " column " << column;
          lines += model[row].cells[column] + "\r\n";
        }
        ASSERT_EQ(list.ColumnLines(column), Text(lines));
      }
    }
  }
}


// Many distinct IDs renamed at random: the index must drop exactly the old
// ID of each row and keep finding every other one.
TEST(ReportList, DuplicateIndexFollowsManyRenames) {
  ReportList list;
  std::vector<std::string> idOfRow;  // top first
  std::map<std::string, int> holders;
  for (int i = 0; i < 3000; ++i) {
    const std::string id = "id" + std::to_string(i);
    ASSERT_TRUE(list.InsertIdIfNew(Text(id)));
    idOfRow.insert(idOfRow.begin(), id);
    ++holders[id];
  }
  std::uint32_t seed = 7;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 20000; ++step) {
    const int row = static_cast<int>(next(static_cast<std::uint32_t>(idOfRow.size())));
    const std::string id = "id" + std::to_string(next(6000));
    list.SetCellText(row, 1, Text(id));
    --holders[idOfRow[row]];
    idOfRow[row] = id;
    ++holders[id];
    const std::string probe = "id" + std::to_string(next(6000));
    const bool fresh = holders[probe] == 0;
    ASSERT_EQ(list.InsertIdIfNew(Text(probe)), fresh) << "step " << step << " " << probe;
    if (fresh) {
      idOfRow.insert(idOfRow.begin(), probe);
      ++holders[probe];
    }
  }
  std::string lines;
  for (const std::string& id : idOfRow) lines += id + "\r\n";
  EXPECT_EQ(list.ColumnLines(1), Text(lines));
}

}  // namespace idwatch
