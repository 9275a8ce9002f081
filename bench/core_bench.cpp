// The collection cycle after its fetch (on a page and on a client list
// reply), the export, and the report list's memory per row.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "base/codepage.h"
#include "bench/heap_usage.h"
#include "collector/collect_cycle.h"
#include "http/decode.h"
#include "state/report_list.h"
#include "state/shared_state.h"
#include "tests/support/fake_main_window.h"
#include "tests/support/temp_directory.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

constexpr std::size_t kPageBytes = 300 * 1024;
constexpr int kItemsPerPage = 50;
constexpr int kNewPerPage = 3;

std::string OldId(long i) { return "回复者" + std::to_string(i); }

// Cycles on a list of state.range(0) rows, timed one by one: each on a
// 300 KiB UTF-8 page with 50 last repliers, 47 of them already listed and 3
// new, decoded to code page 936, extracted, checked and inserted.
void RunCyclesAfterFetch(benchmark::State& state, SharedState& shared) {
  const long rows = state.range(0);
  for (long i = 0; i < rows; ++i) shared.list.InsertIdIfNew(TextFromUtf8(OldId(i)));
  shared.recovery.SyncIfWritten();

  ByteSet page;
  shared.fetch = [&page](const Text&) { return Utf8ToAnsi(page); };
  long fresh = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> repliers;
    for (int i = 0; i < kItemsPerPage - kNewPerPage; ++i) repliers.push_back(OldId(i * rows / kItemsPerPage));
    for (int i = 0; i < kNewPerPage; ++i) repliers.push_back("新人" + std::to_string(fresh++));
    page = ByteSet(ThreadListPageUtf8(repliers, ColonForm::Ascii, kPageBytes - 20 * 1024));
    state.ResumeTiming();

    CollectCycle(shared, "abc");
  }
  state.counters["page_KiB"] = static_cast<double>(BytesLength(page)) / 1024;
  state.counters["rows_at_end"] = shared.list.RowCount();
  state.counters["new_per_cycle"] = kNewPerPage;
}

// One cycle after its fetch, the list in memory only.
void BM_CycleAfterFetch(benchmark::State& state) {
  SharedState shared;
  RunCyclesAfterFetch(state, shared);
}
BENCHMARK(BM_CycleAfterFetch)->Arg(100)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// BM_CycleAfterFetch as the program runs it, its rows kept in a recovery file
// in a temporary directory: each new row one write, each cycle that added
// rows one fdatasync (the temporary directory's disk decides what that costs).
void BM_CycleAfterFetchKept(benchmark::State& state) {
  TempDirectory directory;
  SharedState shared;
  if (shared.recovery.Start(shared.list, directory.Path(), {}).failure != FileError::kNone) {
    state.SkipWithError("no recovery file");
    return;
  }
  RunCyclesAfterFetch(state, shared);
}
BENCHMARK(BM_CycleAfterFetchKept)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The cost of keeping a row: InsertIdIfNew of 1,000 new IDs into a list of
// 10,000 rows and more, without (0) and with (1) a recovery file taking each
// (one write(2) of a record of about 40 bytes; no sync). Items per second:
// rows.
void BM_InsertRow(benchmark::State& state) {
  TempDirectory directory;
  SharedState shared;
  if (state.range(0) == 1 && shared.recovery.Start(shared.list, directory.Path(), {}).failure != FileError::kNone) {
    state.SkipWithError("no recovery file");
    return;
  }
  for (long i = 0; i < 10000; ++i) shared.list.InsertIdIfNew(TextFromUtf8(OldId(i)));
  constexpr int kBatch = 1000;
  std::vector<Text> ids(kBatch);
  long next = 0;
  const DateTime seen{2026, 12, 13, 4, 5, 6};
  for (auto _ : state) {
    state.PauseTiming();
    for (Text& id : ids) id = TextFromUtf8("新人" + std::to_string(next++));
    state.ResumeTiming();
    for (const Text& id : ids) benchmark::DoNotOptimize(shared.list.InsertIdIfNew(id, seen));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_InsertRow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One cycle on the page in the file named by IDWATCH_BENCH_PAGE (the UTF-8
// body as the server sends it, decoded as the HTTP client decodes it), on a
// list of 100 rows. scripts/compare-python.sh writes such pages and sets it.
void BM_CycleOnPage(benchmark::State& state) {
  const char* path = std::getenv("IDWATCH_BENCH_PAGE");
  if (path == nullptr || *path == '\0') {
    state.SkipWithError("set IDWATCH_BENCH_PAGE to the file of a UTF-8 thread-list page");
    return;
  }
  std::ifstream file(path, std::ios::binary);
  const std::string body{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file.good() && !file.eof()) {
    state.SkipWithError("cannot read IDWATCH_BENCH_PAGE");
    return;
  }
  SharedState shared;
  for (long i = 0; i < 100; ++i) shared.list.InsertIdIfNew(TextFromUtf8(OldId(i)));
  const ByteSet page(body);
  shared.fetch = [&page](const Text&) { return Utf8ToAnsi(page); };
  const int before = shared.list.RowCount();
  for (auto _ : state) CollectCycle(shared, "abc");
  if (shared.list.RowCount() == before) state.SkipWithError("no last replier found on the page");
  state.counters["page_bytes"] = static_cast<double>(body.size());
  state.counters["items_found"] = shared.list.RowCount() - before;
}
BENCHMARK(BM_CycleOnPage)->Unit(benchmark::kMicrosecond);

// One client list cycle after its fetch, as a run does once the client list
// has answered: the cycle asks it first, reads the reply and checks each
// last replier against a list of 100 rows. The reply is the raw
// protocol-buffer body in the file named by IDWATCH_BENCH_REPLY, else the
// 50-thread reply of about 90 KB that bench/make_reply.py wrote into the
// build tree.
void BM_ClientListCycle(benchmark::State& state) {
  const char* named = std::getenv("IDWATCH_BENCH_REPLY");
  const std::string path = named != nullptr && *named != '\0' ? named : IDWATCH_BENCH_DEFAULT_REPLY;
  std::ifstream file(path, std::ios::binary);
  const std::string body{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file.is_open() || (!file.good() && !file.eof())) {
    state.SkipWithError("cannot read the reply (IDWATCH_BENCH_REPLY or the generated one)");
    return;
  }
  SharedState shared;
  for (long i = 0; i < 100; ++i) shared.list.InsertIdIfNew(TextFromUtf8(OldId(i)));
  const ByteSet reply(body);
  shared.fetch = [&reply](const FetchRequest&, FetchReply& answer) {
    answer = FetchReply{.responded = true, .status = 200, .failure = FetchFailure::kNone};
    return reply;
  };
  const std::uint64_t run = shared.pace.StartRun(10000);
  shared.pace.Usable(run, Source::kClientList);
  const int before = shared.list.RowCount();
  for (auto _ : state) CollectCycle(shared, "abc", run);
  if (shared.list.RowCount() == before) state.SkipWithError("no last replier in the reply");
  state.counters["reply_bytes"] = static_cast<double>(body.size());
  state.counters["ids_inserted"] = shared.list.RowCount() - before;
}
BENCHMARK(BM_ClientListCycle)->Unit(benchmark::kMicrosecond);

// The export of a list of state.range(0) rows: the text built from column 1
// and written to a new file. Each iteration removes the file it wrote
// (untimed): an export never writes over a file, so the next one would
// otherwise take the next free name, and after a hundred none is left.
void BM_Export(benchmark::State& state) {
  TempDirectory directory;
  FakeMainWindow window;
  window.exportDirectory = directory.AsText();
  for (long i = 0; i < state.range(0); ++i) window.ip超级列表().InsertIdIfNew(TextFromUtf8(OldId(i)));
  const Text written = TextFromUtf8("状态：导出完毕。。");
  for (auto _ : state) {
    OnExportClicked(window);
    state.PauseTiming();
    const bool exported = window.标签1().GetText() == written;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path(), ignored)) {
      std::filesystem::remove(entry.path(), ignored);
    }
    state.ResumeTiming();
    if (!exported) {
      state.SkipWithError("export failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Export)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Heap bytes a list of state.range(0) rows takes, per row, with IDs of 6 to
// 12 bytes (two Chinese characters and a number), as the cycle inserts them.
void BM_ListMemoryPerRow(benchmark::State& state) {
  if (!kHeapUsageKnown) {
    state.SkipWithError("needs glibc's mallinfo2");
    return;
  }
  double perRow = 0;
  double idBytes = 0;
  for (auto _ : state) {
    const std::size_t before = HeapBytesInUse();
    auto list = std::make_unique<ReportList>();
    for (long i = 0; i < state.range(0); ++i) list->InsertIdIfNew(TextFromUtf8(OldId(i)));
    perRow = BytesPerItem(before, HeapBytesInUse(), state.range(0));
    idBytes = 0;
    for (long i = 0; i < state.range(0); ++i) idBytes += static_cast<double>(TextLength(TextFromUtf8(OldId(i))));
  }
  state.counters["bytes_per_row"] = perRow;
  state.counters["bytes_per_row_beyond_id"] = perRow - idBytes / static_cast<double>(state.range(0));
}
BENCHMARK(BM_ListMemoryPerRow)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace idwatch
