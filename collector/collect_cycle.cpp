#include "collector/collect_cycle.h"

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
      outcome.newCount += state.list.InsertIdIfNew(LastReplierId(item), asked.at) ? 1 : 0;
    }
  }
  // The page is stored only now: the extraction read the cycle's own copy,
  // so no other cycle, the export or the exit can change it underneath.
  state.pageText.Store(std::move(page));
  return asked;
}

// The client list: posts ClientListRequest(forumName) and inserts the last
// repliers of a well-formed reply, in the reply's order.
Asked AskClientList(SharedState& state, const Text& forumName) {
  FetchReply reply;
  const ByteSet body = state.fetch(ClientListRequest(forumName), reply);
  const ClientListAnswer answer = ReadClientListReply(body.Bytes());
  Asked asked{ClassifyClientList(reply, answer), state.Now()};
  if (IsUsable(asked.outcome)) {
    for (const Text& id : answer.ids) asked.outcome.newCount += state.list.InsertIdIfNew(id, asked.at) ? 1 : 0;
  }
  return asked;
}

Asked Ask(SharedState& state, Source source, const Text& forumName) {
  return source == Source::kWebPage ? AskWebPage(state, forumName) : AskClientList(state, forumName);
}

Source Other(Source source) { return source == Source::kWebPage ? Source::kClientList : Source::kWebPage; }

// Asks the sources as the run's pace says and returns the cycle's title.
Text AskSources(SharedState& state, const Text& forumName, std::uint64_t run) {
  const Source first = state.pace.FirstSource();
  const Asked firstAnswer = Ask(state, first, forumName);
  if (IsUsable(firstAnswer.outcome)) {
    state.pace.Usable(run, first);
    return CycleTitle(firstAnswer.outcome, firstAnswer.at);
  }
  const Asked secondAnswer = Ask(state, Other(first), forumName);
  if (IsUsable(secondAnswer.outcome)) {
    state.pace.Usable(run, Other(first));
    return CycleTitle(secondAnswer.outcome, secondAnswer.at);
  }
  const int backOff = IsRefusal(firstAnswer.outcome) && IsRefusal(secondAnswer.outcome)
                          ? state.pace.Refused(run, state.SteadyNow())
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
