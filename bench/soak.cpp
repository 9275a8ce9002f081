// The soak: many collection cycles through the handlers against the raw test
// server, whose page changes every cycle (new IDs and IDs seen before, a
// failed answer now and then), several cycles in flight at once, exports at
// random moments. Afterwards it checks that
//  - every ID any page carried is in the list exactly once, and the row
//    captions count up from the bottom;
//  - every export file holds exactly the rows of its moment (the rows below
//    the top at that moment, since rows only ever arrive at the top);
//  - the process's thread count is back to what it was before the run;
//  - the heap in use after all cycles is within 10% of the heap in use after
//    a tenth of them, once the rows themselves are taken off both.
//
//   idwatch_soak [cycles]        (default 10000; ./test runs 200)
//
// Prints its figures and exits 0 when every check held, 1 otherwise.

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/handlers.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/files.h"
#include "bench/heap_usage.h"
#include "http/url.h"
#include "http/web_request.h"
#include "state/report_list.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/fake_main_window.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_directory.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

using namespace std::chrono_literals;

constexpr int kInFlight = 4;       // cycles running at once, at most
constexpr int kNewPerPage = 4;     // IDs no page carried before
constexpr int kRepeatedPerPage = 4;
constexpr int kExportOneIn = 40;   // the chance of an export before a cycle
constexpr int kFailOneIn = 12;     // the chance of a failed answer

int failures = 0;

void Check(bool held, const std::string& what) {
  if (held) return;
  ++failures;
  if (failures <= 20) std::fprintf(stderr, "soak: FAILED: %s\n", what.c_str());
}

int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// The heap that a list of these IDs takes, measured on a list of its own.
std::size_t RowsCost(const std::vector<std::string>& ids) {
  const std::size_t before = HeapBytesInUse();
  {
    auto list = std::make_unique<ReportList>();
    for (const std::string& id : ids) list->InsertIdIfNew(Text(id));
    const std::size_t after = HeapBytesInUse();
    return after > before ? after - before : 0;
  }
}

struct Export {
  DateTime time;
  int rowsBefore = 0;
  int rowsAfter = 0;
};

struct Sample {
  int cycles = 0;
  int rows = 0;
  std::size_t heap = 0;
};

int Run(int cycles) {
  test::RawHttpServer server;
  TempDirectory directory;
  // The web page comes from the server; the client list, which a cycle asks
  // after a failed page, does not answer (it takes none of the server's
  // scripted pages).
  FakeMainWindow window([&server](const FetchRequest& request, FetchReply& reply) {
    if (request.rawBody) return ByteSet();
    ByteSet page = WebRequest(Text(server.Address(std::string(UrlPath(request.address).Bytes()))));
    if (!page.IsEmpty()) reply = FetchReply{.responded = true, .status = 200, .failure = FetchFailure::kNone};
    return page;
  });
  window.exportDirectory = directory.AsText();

  // What the run keeps for its checks is reserved up front, so that it does
  // not grow the heap between the two samples (IDs fit into a string's own
  // bytes).
  std::mt19937 random(20261212);
  std::vector<std::string> everyId;  // UTF-8, every ID any good page carried
  everyId.reserve(static_cast<std::size_t>(cycles) * kNewPerPage);
  std::vector<Export> exports;
  exports.reserve(static_cast<std::size_t>(cycles));
  std::vector<Sample> samples;
  samples.reserve(2);
  int failedAnswers = 0;
  int mostInFlight = 0;

  // The run: 检测 with a delay of 10 s; the timer's ticks are given here.
  window.延时().SetText("10");
  window.贴吧().SetText("soak");
  const int threadsAtStart = ThreadCount();
  const auto started = std::chrono::steady_clock::now();

  auto inFlight = [&window] { return static_cast<int>(window.ShareState().use_count()) - 2; };
  auto exportNow = [&](int number) {
    window.exportTime = DateTime{2026, 1 + number / (28 * 24 * 60) % 12, 1 + number / (24 * 60) % 28,
                                 number / 60 % 24, number % 60, 1};
    Export done;
    done.rowsBefore = window.ip超级列表().RowCount();
    OnExportClicked(window);
    done.rowsAfter = window.ip超级列表().RowCount();
    if (window.标签1().GetText() != TextFromUtf8("状态：导出完毕。。")) return;
    done.time = window.exportTime;
    exports.push_back(done);
  };

  for (int cycle = 1; cycle <= cycles; ++cycle) {
    // This cycle's answer: a failure, or a page of new and repeated IDs.
    if (random() % kFailOneIn == 0) {
      ++failedAnswers;
      if (cycle % 2) {
        server.Script({"", test::ScriptedReply::Then::Close});  // closed unanswered
      } else {
        server.Script(test::HttpResponse("HTTP/1.1 503 Service Unavailable", {}, ""));
      }
    } else {
      std::vector<std::string> ids;
      for (int k = 0; k < kNewPerPage; ++k) {
        std::string id = (k == 0 && cycle % 3 == 0 ? "张" : "u") + std::to_string(cycle) + "_" + std::to_string(k);
        ids.push_back(id);
        everyId.push_back(id);
      }
      for (int k = 0; k < kRepeatedPerPage && !everyId.empty(); ++k) ids.push_back(everyId[random() % everyId.size()]);
      std::shuffle(ids.begin(), ids.end(), random);
      server.Script(test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                       ThreadListPageUtf8(ids, cycle % 2 ? ColonForm::Ascii : ColonForm::FullWidth)));
    }

    if (random() % kExportOneIn == 0) exportNow(static_cast<int>(exports.size()));

    int running = inFlight();
    mostInFlight = std::max(mostInFlight, running);
    while (running >= kInFlight) {
      std::this_thread::sleep_for(50us);
      running = inFlight();
    }
    if (cycle == 1) {
      OnCheckClicked(window);  // the first cycle, and the timer runs
    } else {
      window.Tick();
    }

    if (cycle % 100 == 0) server.ForgetRequests();
    if (cycle == cycles / 10 || cycle == cycles) {
      Check(window.WaitForWorkers(60s), "the cycles ended");
      samples.push_back({cycle, window.ip超级列表().RowCount(), HeapBytesInUse()});
    }
  }
  OnCheckClicked(window);  // 停止
  Check(window.WaitForWorkers(60s), "the cycles ended");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // The list: every ID once, captions counting up from the bottom.
  const ReportList& list = window.ip超级列表();
  const int rows = list.RowCount();
  std::vector<std::string> column;  // top to bottom, code page 936
  std::set<std::string> listed;
  for (int row = 0; row < rows; ++row) {
    const std::string id(list.CellText(row, 1).Bytes());
    column.push_back(id);
    Check(listed.insert(id).second, "the ID " + id + " is listed once");
    Check(list.CellText(row, 0) == Text(std::to_string(rows - row)), "row " + std::to_string(row) + "'s caption");
  }
  std::set<std::string> expected;
  for (const std::string& id : everyId) expected.insert(std::string(TextFromUtf8(id).Bytes()));
  Check(listed == expected, "the list holds exactly the IDs of the pages (" + std::to_string(listed.size()) + " of " +
                                std::to_string(expected.size()) + ")");

  // The exports: each the bottom rows of the final list, as many as there
  // were rows at its moment.
  for (const Export& done : exports) {
    const FilePath file = ToFilePath(window.exportDirectory + TextFromUtf8("\\导出活跃ID") + DateTimeToText(done.time) +
                                     Text(".txt"));
    const std::string bytes = ReadBytes(file);
    Check(bytes.size() >= 2 && bytes.ends_with("\r\n\r\n"), "export " + file.filename().string() + " ends as it should");
    std::vector<std::string> lines = CrlfLines(bytes);
    if (!lines.empty()) lines.pop_back();  // the empty line at the end
    const int n = static_cast<int>(lines.size());
    Check(n >= done.rowsBefore && n <= done.rowsAfter,
          "export " + file.filename().string() + " holds the rows of its moment (" + std::to_string(n) + ")");
    Check(n <= rows && std::equal(lines.begin(), lines.end(), column.end() - std::min(n, rows)),
          "export " + file.filename().string() + " holds the list's rows");
  }

  // The threads: the workers are gone.
  int threadsAtEnd = ThreadCount();
  for (int waited = 0; threadsAtEnd != threadsAtStart && waited < 200; ++waited) {
    std::this_thread::sleep_for(10ms);
    threadsAtEnd = ThreadCount();
  }
  Check(threadsAtEnd == threadsAtStart, "the thread count is back to its start");

  // The memory beyond the rows.
  std::vector<std::size_t> beyond;
  for (const Sample& sample : samples) {
    const std::vector<std::string> bottom(column.end() - sample.rows, column.end());
    const std::size_t rowsCost = RowsCost(bottom);
    beyond.push_back(sample.heap > rowsCost ? sample.heap - rowsCost : 0);
    std::printf("soak: after %d cycles: %d rows, heap in use %zu bytes, the rows %zu, beyond the rows %zu\n",
                sample.cycles, sample.rows, sample.heap, rowsCost, beyond.back());
  }
  if (kHeapUsageKnown && beyond.size() == 2) {
    Check(static_cast<double>(beyond[1]) <= 1.10 * static_cast<double>(beyond[0]),
          "the heap beyond the rows grew by at most 10% from a tenth of the cycles to all of them");
  }

  std::printf("soak: %d cycles in %.1f s (%d failed answers, up to %d cycles in flight), %d IDs listed, %zu exports "
              "checked, threads %d at the start and %d at the end\n",
              cycles, seconds, failedAnswers, mostInFlight, rows, exports.size(), threadsAtStart, threadsAtEnd);
  std::printf("soak: %s\n", failures == 0 ? "every check held" : "FAILED");
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace idwatch

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (cycles < 10) {
    std::fprintf(stderr, "usage: idwatch_soak [cycles, at least 10]\n");
    return 2;
  }
  return idwatch::Run(cycles);
}
