// The page -> IDs step of the collection cycle on fuzzed pages: afterwards
// the list holds every ID the reference extraction finds on the page exactly
// once (each control byte a space), newest on top, each row's caption its
// number from the bottom; a
// second cycle on the same page adds nothing; the page is kept as the
// PageText.
//
// Input bytes 01..06 stand for the pieces a thread list is made of, so that
// the fuzzer reaches items easily: 01 "最后回复人", 02 "：", 03 ":", 04 '"',
// 05 '>', 06 " title=\"最后回复人: ". Every other byte stands for itself.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/byte_set.h"
#include "base/numbers.h"
#include "collector/collect_cycle.h"
#include "collector/cycle_outcome.h"
#include "fuzz/check.h"
#include "fuzz/reference.h"
#include "state/shared_state.h"

using namespace idwatch;
namespace ref = idwatch::reference;
using fuzz::Holds;
using fuzz::S;
using fuzz::Same;

namespace {

const std::string kItem = "\xD7\xEE\xBA\xF3\xBB\xD8\xB8\xB4\xC8\xCB";  // 最后回复人 in code page 936
const std::string kFullWidthColon = "\xA3\xBA";

std::string Expand(const std::uint8_t* data, std::size_t size) {
  std::string page;
  for (std::size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case 1: page += kItem; break;
      case 2: page += kFullWidthColon; break;
      case 3: page += ':'; break;
      case 4: page += '"'; break;
      case 5: page += '>'; break;
      case 6: page += " title=\"" + kItem + ": "; break;
      default: page += static_cast<char>(data[i]);
    }
  }
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page = Expand(data, size);
  SharedState state;
  // The page answers; the client list, asked after a page that is not usable, does not.
  state.fetch = [&page](const FetchRequest& request, FetchReply& reply) {
    if (request.rawBody || page.empty()) return ByteSet();
    reply = FetchReply{.responded = true, .status = 200, .failure = FetchFailure::kNone};
    return ByteSet(page);
  };
  state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };

  // The reference: the page as a text (up to a NUL), its items, their IDs,
  // each new one in page order.
  const std::string text = page.substr(0, page.find('\0'));
  std::vector<std::string> items;
  ref::BetweenAll(text, kItem, ">", items, {.caseSensitive = true});
  std::vector<std::string> fresh;
  std::set<std::string> seen;
  for (const std::string& item : items) {
    const std::string id = ref::OneLineId(ref::LastReplierId(item));
    if (seen.insert(id).second) fresh.push_back(id);
  }

  // The service's verification page adds nothing, whatever items it holds
  // (which pages count as one is a table of cases in the unit tests).
  FetchReply reply;
  if (!page.empty()) reply = FetchReply{.responded = true, .status = 200, .failure = FetchFailure::kNone};
  if (ClassifyCycle(reply, Text(text), static_cast<int>(items.size())).kind == CycleOutcome::Kind::kBlocked) {
    fresh.clear();
  }

  CollectCycle(state, Text("forum"));
  // The title names the outcome, in one line.
  const std::string title = S(state.latest.Get());
  Holds("a title after the cycle", !title.empty());
  for (const char c : title) Holds("no control byte in the title", static_cast<unsigned char>(c) >= 0x20);
  const int rows = state.list.RowCount();
  Same("rows", rows, static_cast<int>(fresh.size()));
  for (int row = 0; row < rows; ++row) {
    // The page's last new ID is on top.
    Same("ID of a row", S(state.list.CellText(row, 1)), fresh[fresh.size() - 1 - row]);
    Same("caption of a row", S(state.list.CellText(row, 0)), S(NumberToText(rows - row)));
    Same("column 2 of a row", S(state.list.CellText(row, 2)), std::string("2026-12-12 13:05:24"));
  }
  Same("the page kept", S(state.pageText.Copy()), text);

  CollectCycle(state, Text("forum"));
  Same("rows after the same page again", state.list.RowCount(), rows);
  return 0;
}
