#include "collector/collect_cycle.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/byte_set.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/text_array.h"
#include "collector/client_list.h"
#include "collector/cycle_outcome.h"
#include "collector/forum_address.h"
#include "textcut/text_between.h"

namespace idwatch {
namespace {

struct Markers {
  Text item = TextFromUtf8("最后回复人");
  Text itemEnd = ">";
  Text fullWidthColon = TextFromUtf8("：");
  Text colon = ":";
  Text quote = "\"";
};

// Workers may still be running a cycle while the process ends, so the
// markers are never destroyed.
const Markers& Fixed() {
  static const Markers& markers = *new Markers;
  return markers;
}

}  // namespace

Text LastReplierId(const Text& item) {
  const Markers& fixed = Fixed();
  if (FindText(item, fixed.fullWidthColon) != -1) {
    return TextBetween(item, fixed.fullWidthColon, fixed.quote);
  }
  // The thread list writes title="最后回复人: NAME": an ASCII colon and a
  // space before the name.
  return TrimBoth(TextBetween(item, fixed.colon, fixed.quote));
}

namespace {

// What asking one source came to.
struct Asked {
  CycleOutcome outcome;
  DateTime at;  // when the answer had been read (the new rows' 时间)
};

// A Text holds no NUL, so every byte below 0x20 is one of 01-1F.
constexpr bool IsControl(char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F; }

// Inserts an ID that either source gave (InsertIdIfNew), as one line: each
// control byte becomes a space before the ID is compared and kept, so no ID
// can break a row of the export in two (a name holding CR LF would make a
// line of its own). No byte of a two-byte character is a control byte, so
// the characters stay whole. Returns whether the row is new.
bool InsertFound(SharedState& state, const Text& id, const DateTime& at) {
  const std::string_view bytes = id.Bytes();
  if (std::none_of(bytes.begin(), bytes.end(), [](char byte) { return IsControl(byte); })) {
    return state.list.InsertIdIfNew(id, at);
  }
  std::string line(bytes);
  std::replace_if(line.begin(), line.end(), [](char byte) { return IsControl(byte); }, ' ');
  return state.list.InsertIdIfNew(Text::FromNulFreeBytes(std::move(line)), at);
}

// The web page: fetches ForumAddress(forumName), extracts its items and
// inserts their IDs when the page was read as a thread list (or was cut
// short: every item found ends at its ">", so each is whole). The page
// becomes the PageText.
Asked AskWebPage(SharedState& state, const Text& forumName) {
  const Markers& fixed = Fixed();
  FetchReply reply;
  ByteSet body = state.fetch(ForumAddress(forumName), reply);
  Text page = BytesToText(std::move(body));

  TextArray items;
  TextBetweenAll(page, fixed.item, fixed.itemEnd, items, {.caseSensitive = true});
  Asked asked{ClassifyCycle(reply, page, items.Size()), state.Now()};
  CycleOutcome& outcome = asked.outcome;
  // A verification or error page adds nothing, whatever it holds.
  const bool readable = outcome.kind == CycleOutcome::Kind::kNewIds ||
                        (outcome.kind == CycleOutcome::Kind::kCutShort && reply.status >= 200 && reply.status <= 299);
  if (readable) {
    for (const Text& item : items) {
      outcome.newCount += InsertFound(state, LastReplierId(item), asked.at) ? 1 : 0;
    }
  }
  // The page is stored only now: the extraction read the cycle's own copy,
  // so no other cycle, the export or the exit can change it underneath.
  state.pageText.Store(std::move(page));
  return asked;
}

// One page of the client list, asked and read.
struct ClientListPage {
  ClientListAnswer answer;
  CycleOutcome outcome;
  DateTime at;
};

ClientListPage AskClientListPage(SharedState& state, const Text& forumName, int page) {
  FetchReply reply;
  const ByteSet body = state.fetch(ClientListRequest(forumName, page), reply);
  ClientListPage asked{ReadClientListReply(body.Bytes()), {}, {}};
  asked.outcome = ClassifyClientList(reply, asked.answer);
  asked.at = state.Now();
  return asked;
}

// Whether a page of threads says that the list goes on past it with threads
// newer than `mark`: it has unpinned threads, each with a time after the
// mark, and does not say it is the last page. Without a mark, without times,
// or with a single thread at or before the mark, the reading ends here.
bool ReadsOn(const ClientListAnswer& answer, const std::optional<std::int64_t>& mark) {
  const ClientListAnswer::Times& times = answer.times;
  return mark && times.unpinned > 0 && times.timed == times.unpinned && times.oldest > *mark &&
         answer.page.hasMore != 0;
}

// The client list: posts ClientListRequest(forumName) and inserts the last
// repliers of a usable reply, in the reply's order. When its first page is all
// newer than the run's mark, the cycle has fallen behind: it asks for the next
// pages in turn, inserting each page's repliers after the previous page's, up
// to the first page that reaches the mark or ends the list, or up to
// kMostClientListPages pages. Only one page's body is held at a time.
Asked AskClientList(SharedState& state, const Text& forumName, std::uint64_t run) {
  const std::optional<std::int64_t> mark = state.mark.Get(run, forumName);
  ClientListPage first = AskClientListPage(state, forumName, 1);
  Asked asked{std::move(first.outcome), first.at};
  CycleOutcome& outcome = asked.outcome;
  if (!IsUsable(outcome)) return asked;  // an unusable answer sets no mark

  for (const Text& id : first.answer.ids) outcome.newCount += InsertFound(state, id, asked.at) ? 1 : 0;
  ClientListAnswer::Times read = first.answer.times;  // the unpinned threads of every page read
  bool readOn = ReadsOn(first.answer, mark);
  first = ClientListPage{};
  int page = 2;
  for (; readOn && page <= kMostClientListPages; ++page) {
    ClientListPage next = AskClientListPage(state, forumName, page);
    if (next.outcome.kind == CycleOutcome::Kind::kNoThreads) {  // past the list's end
      readOn = false;
      break;
    }
    if (!IsUsable(next.outcome)) {
      NoteFailedPage(outcome, page, next.outcome);
      break;
    }
    asked.at = next.at;
    for (const Text& id : next.answer.ids) outcome.newCount += InsertFound(state, id, asked.at) ? 1 : 0;
    outcome.itemCount += next.answer.threadCount;
    const ClientListAnswer::Times& times = next.answer.times;
    if (times.timed > 0) {
      read.oldest = read.timed == 0 ? times.oldest : std::min(read.oldest, times.oldest);
      read.newest = read.timed == 0 ? times.newest : std::max(read.newest, times.newest);
      read.timed += times.timed;
    }
    readOn = ReadsOn(next.answer, mark);
  }
  outcome.pageLimitReached = readOn && page > kMostClientListPages;

  // The mark moves to the newest time read. When a later page failed, what
  // lies between it and the old mark was not read: the mark moves only to
  // just before the oldest time read (every page read was all newer than
  // the mark, so this is no step back), and the next cycle reads on past
  // the pages read this time, to the failed page and on: nothing is lost.
  if (read.timed > 0) {
    state.mark.MoveTo(run, forumName, outcome.failedPage > 0 ? std::int64_t{read.oldest} - 1 : read.newest);
  }
  return asked;
}

Asked Ask(SharedState& state, Source source, const Text& forumName, std::uint64_t run) {
  return source == Source::kWebPage ? AskWebPage(state, forumName) : AskClientList(state, forumName, run);
}

Source Other(Source source) { return source == Source::kWebPage ? Source::kClientList : Source::kWebPage; }

// Asks the sources as the run's pace says and returns the cycle's title.
Text AskSources(SharedState& state, const Text& forumName, std::uint64_t run) {
  const RunPace::Instant started = state.SteadyNow();  // a back-off counts from here
  const Source first = state.pace.FirstSource();
  const Asked firstAnswer = Ask(state, first, forumName, run);
  if (IsUsable(firstAnswer.outcome)) {
    state.pace.Usable(run, first);
    return CycleTitle(firstAnswer.outcome, firstAnswer.at);
  }
  const Asked secondAnswer = Ask(state, Other(first), forumName, run);
  if (IsUsable(secondAnswer.outcome)) {
    state.pace.Usable(run, Other(first));
    return CycleTitle(secondAnswer.outcome, secondAnswer.at);
  }
  const int backOff = IsRefusal(firstAnswer.outcome) && IsRefusal(secondAnswer.outcome)
                          ? state.pace.Refused(run, started)
                          : 0;
  const Asked& webPage = first == Source::kWebPage ? firstAnswer : secondAnswer;
  const Asked& clientList = first == Source::kWebPage ? secondAnswer : firstAnswer;
  return FailedCycleTitle(webPage.outcome, clientList.outcome, backOff, secondAnswer.at);
}

}  // namespace

void CollectCycle(SharedState& state, const Text& forumName, std::uint64_t run) {
  state.latest.Set(AskSources(state, forumName, run));
  // The rows this cycle added reach the disk before the next cycle; a title
  // about a recovery file that cannot be kept comes after the cycle's own.
  state.recovery.SyncIfWritten();
}

void CollectCycle(SharedState& state, const Text& forumName) {
  CollectCycle(state, forumName, state.pace.CurrentRun());
}

}  // namespace idwatch
