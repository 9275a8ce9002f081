// Which source a cycle asks, and the back-off when the service refuses: the
// cycle and the handlers over a scripted fetch that answers the web page and
// the client list apart, with fixed clocks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "base/codepage.h"
#include "collector/collect_cycle.h"
#include "state/run_pace.h"
#include "state/shared_state.h"
#include "tests/support/client_list_reply.h"
#include "tests/support/fake_main_window.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

using namespace std::chrono_literals;

std::string Utf8(const Text& text) { return TextToUtf8(text); }

// What each source answers while a case runs.
enum class Web { kList, kBlocked, kNoItems, kServerError, kNone };
enum class Client { kList, kErrorPage, kTooMany, kServiceError, kGarbage, kNoRepliers, kNoThreads, kNone };

// A world of two sources: every request is answered as the world stands and
// recorded as "W" (the web page) or "C" (the client list). The test changes
// the world while workers of an earlier cycle may still read it.
class World {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  std::atomic<Web> web{Web::kList};
  std::atomic<Client> client{Client::kList};
  // When set, every request moves this clock on by `requestTakes`.
  std::atomic<Instant>* clock = nullptr;
  std::chrono::milliseconds requestTakes{0};

  Fetch AsFetch() {
    return [this](const FetchRequest& request, FetchReply& reply) { return Answer(request, reply); };
  }

  // The sources asked since the last call, e.g. "WC".
  std::string Asked() {
    std::lock_guard lock(mutex_);
    return std::exchange(asked_, std::string());
  }

 private:
  ByteSet Answer(const FetchRequest& request, FetchReply& reply) {
    const bool clientList = request.rawBody;
    {
      std::lock_guard lock(mutex_);
      asked_ += clientList ? "C" : "W";
      if (clock) clock->store(clock->load() + requestTakes);
    }
    auto respond = [&reply](int status) {
      reply = FetchReply{.responded = true, .status = status, .failure = FetchFailure::kNone};
    };
    if (clientList) {
      switch (client.load()) {
        case Client::kList:
          respond(200);
          return ByteSet(test::ClientListReplyOf({"客户甲", "client_b"}));
        case Client::kErrorPage:
          respond(200);
          return ByteSet(std::string("<!DOCTYPE html><html><head><title>贴吧404</title></head></html>"));
        case Client::kTooMany:
          respond(429);
          return ByteSet(std::string("<html>too many</html>"));
        case Client::kServiceError:
          respond(200);
          return ByteSet(test::ClientListErrorReply(340006, "贴吧不存在"));
        case Client::kGarbage:
          respond(200);
          return ByteSet(std::string("\x0a\x7f\x01", 3));
        case Client::kNoRepliers:
          respond(200);
          return ByteSet(test::ClientListReplyOf({{"", 1765500000}, {"", 1765500001}}, 1));
        case Client::kNoThreads:
          respond(200);
          return ByteSet(test::ClientListReplyOf(std::vector<test::ListedThread>{}, 0));
        case Client::kNone:
          reply = FetchReply{.failure = FetchFailure::kRefused};
          return ByteSet();
      }
    }
    switch (web.load()) {
      case Web::kList:
        respond(200);
        return ByteSet(ThreadListPage({"page_a", "page_b", "page_c"}, ColonForm::Ascii));
      case Web::kBlocked:
        respond(200);
        return ByteSet(std::string(TextFromUtf8("<html><title>百度安全验证</title></html>").Bytes()));
      case Web::kNoItems:
        respond(200);
        return ByteSet(std::string(4096, ' '));
      case Web::kServerError:
        respond(500);
        return ByteSet();
      case Web::kNone:
        reply = FetchReply{.failure = FetchFailure::kTimedOut};
        return ByteSet();
    }
    return ByteSet();
  }

  std::mutex mutex_;
  std::string asked_;
};

TEST(SourceRule, ACycleAsksTheLastUsableSourceAndTheOtherOnceWhenItFails) {
  struct Cycle {
    Web web;
    Client client;
    const char* asked;
    const char* title;
  };
  struct Case {
    const char* name;
    std::vector<Cycle> cycles;
  };
  const Case cases[] = {
      {"an old-style service: the web page alone, every cycle",
       {{Web::kList, Client::kList, "W", "13:05:24 新增 3 个 ID（本页 3 个）"},
        {Web::kList, Client::kList, "W", "13:05:24 新增 0 个 ID（本页 3 个）"}}},
      {"today's service: one page request, then the client list only",
       {{Web::kBlocked, Client::kList, "WC", "13:05:24 新增 2 个 ID（客户端列表 2 个）"},
        {Web::kBlocked, Client::kList, "C", "13:05:24 新增 0 个 ID（客户端列表 2 个）"},
        {Web::kNoItems, Client::kList, "C", "13:05:24 新增 0 个 ID（客户端列表 2 个）"}}},
      {"a page without items sends the cycle to the client list",
       {{Web::kNoItems, Client::kList, "WC", "13:05:24 新增 2 个 ID（客户端列表 2 个）"}}},
      {"the client list failing sends the cycle back to the page, which then stays first",
       {{Web::kServerError, Client::kList, "WC", "13:05:24 新增 2 个 ID（客户端列表 2 个）"},
        {Web::kList, Client::kGarbage, "CW", "13:05:24 新增 3 个 ID（本页 3 个）"},
        {Web::kList, Client::kList, "W", "13:05:24 新增 0 个 ID（本页 3 个）"}}},
      {"neither usable: both reasons, and the next cycle still starts with the last usable source",
       {{Web::kBlocked, Client::kList, "WC", "13:05:24 新增 2 个 ID（客户端列表 2 个）"},
        {Web::kNone, Client::kServiceError, "CW",
         "13:05:24 网页：获取失败：连接超时；客户端列表返回错误 340006：贴吧不存在"},
        {Web::kNone, Client::kGarbage, "CW", "13:05:24 网页：获取失败：连接超时；客户端列表无法解析"}}},
      {"a client list without last repliers or without threads is no quiet forum: the page is asked, no back-off",
       {{Web::kBlocked, Client::kNoRepliers, "WC",
         "13:05:24 网页：被百度安全验证拦截；客户端列表：帖子没有“最后回复人”，接口可能已变"},
        {Web::kBlocked, Client::kNoThreads, "WC", "13:05:24 网页：被百度安全验证拦截；客户端列表：没有帖子"},
        {Web::kBlocked, Client::kList, "WC", "13:05:24 新增 2 个 ID（客户端列表 2 个）"},
        {Web::kList, Client::kNoRepliers, "CW", "13:05:24 新增 3 个 ID（本页 3 个）"},
        {Web::kList, Client::kNoThreads, "W", "13:05:24 新增 0 个 ID（本页 3 个）"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    SharedState state;
    state.fetch = world.AsFetch();
    state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
    const std::uint64_t run = state.pace.StartRun(10000);
    for (const Cycle& cycle : c.cycles) {
      world.web = cycle.web;
      world.client = cycle.client;
      CollectCycle(state, "abc", run);
      EXPECT_EQ(world.Asked(), cycle.asked);
      EXPECT_EQ(Utf8(state.latest.Get()), cycle.title);
      EXPECT_FALSE(state.pace.BackingOff(std::chrono::steady_clock::now()));
    }
  }
}

TEST(SourceRule, TheClientListsIdsGoInLikeThePagesWithTheirTime) {
  World world;
  world.web = Web::kBlocked;
  SharedState state;
  state.fetch = world.AsFetch();
  state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
  CollectCycle(state, "abc", state.pace.StartRun(10000));
  // In the reply's order, each new one on top, the name converted to code page 936.
  ASSERT_EQ(state.list.RowCount(), 2);
  EXPECT_EQ(Utf8(state.list.CellText(0, 1)), "client_b");
  EXPECT_EQ(Utf8(state.list.CellText(1, 1)), "客户甲");
  EXPECT_EQ(Utf8(state.list.CellText(0, 0)), "2");
  EXPECT_EQ(Utf8(state.list.CellText(0, 2)), "2026-12-12 13:05:24");
}

TEST(SourceRule, ALateCycleOfAnEarlierRunDecidesNothingForTheNewOne) {
  World world;
  world.web = Web::kBlocked;
  SharedState state;
  state.fetch = world.AsFetch();
  const std::uint64_t earlier = state.pace.StartRun(10000);
  state.pace.StartRun(10000);  // 停止, then 检测 again
  CollectCycle(state, "abc", earlier);
  EXPECT_EQ(world.Asked(), "WC");
  EXPECT_EQ(state.pace.FirstSource(), Source::kWebPage);
  world.client = Client::kTooMany;
  CollectCycle(state, "abc", earlier);
  EXPECT_FALSE(state.pace.BackingOff(std::chrono::steady_clock::now()));
}

// The back-off's lengths, straight from RunPace: max(period, 30 s), doubling
// with each further refused cycle, at most 15 minutes, and always a whole
// number of periods: the tick that ends it is the one that retries.
TEST(BackOff, StartsAtTheLongerOfPeriodAndHalfAMinuteAndDoublesUpToAQuarterHour) {
  struct Case {
    int periodMs;
    std::vector<int> seconds;  // of one refused cycle after the other
  };
  const Case cases[] = {
      {10000, {30, 60, 120, 240, 480, 900, 900}},
      {45000, {45, 90, 180, 360, 720, 900}},
      {7000, {35, 63, 126, 245, 483, 903, 903}},  // up to the next tick
      {30001, {31, 61}},  // a part of a second counts as a whole one
      {0, {30, 60}},
      {3600000, {3600, 3600}},  // no tick comes sooner
  };
  const RunPace::Instant t0{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.periodMs);
    RunPace pace;
    const std::uint64_t run = pace.StartRun(c.periodMs);
    std::vector<int> seen;
    for (std::size_t k = 0; k < c.seconds.size(); ++k) seen.push_back(pace.Refused(run, t0 + 1h));
    EXPECT_EQ(seen, c.seconds);
  }

  // What ends it: the time passing, a usable answer, 停止, a new 检测.
  RunPace pace;
  std::uint64_t run = pace.StartRun(10000);
  const RunPace::Instant t = t0 + 1h;
  EXPECT_FALSE(pace.BackingOff(t));
  EXPECT_EQ(pace.Refused(run, t), 30);
  EXPECT_TRUE(pace.BackingOff(t + 28s));
  EXPECT_FALSE(pace.BackingOff(t + 29s));  // a tick within a second of the end retries
  EXPECT_FALSE(pace.BackingOff(t + 30s));
  EXPECT_EQ(pace.Refused(run, t), 60);
  pace.Usable(run, Source::kClientList);
  EXPECT_FALSE(pace.BackingOff(t));
  EXPECT_EQ(pace.Refused(run, t), 30);  // a usable answer also starts the doubling over
  pace.StopRun();
  EXPECT_FALSE(pace.BackingOff(t));
  EXPECT_EQ(pace.Refused(run, t), 0);  // a cycle of the stopped run
  run = pace.StartRun(10000);
  EXPECT_EQ(pace.Refused(run, t), 30);
  pace.StartRun(10000);
  EXPECT_FALSE(pace.BackingOff(t));

  // With ticks a second apart the slack is half a period: the tick before
  // the end still waits.
  run = pace.StartRun(1000);
  EXPECT_EQ(pace.Refused(run, t), 30);
  EXPECT_TRUE(pace.BackingOff(t + 29s));
  EXPECT_FALSE(pace.BackingOff(t + 29500ms));
}

// The title's seconds are the truth: the tick that many seconds after the
// refused cycle started runs the retry, however long the cycle's requests
// took, and even when the timer fires a little early.
TEST(BackOff, TheRetryComesOnTheTickTheTitleNames) {
  using Instant = World::Instant;
  struct Case {
    const char* delay;
    int periodSeconds;
    std::vector<int> told;  // the title's seconds, one refused cycle after the other
  };
  const Case cases[] = {
      {"60", 60, {60, 120}},
      {"7", 7, {35, 63}},  // 30 s is no whole number of periods: the next tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    World world;
    world.web = Web::kBlocked;
    world.client = Client::kTooMany;
    std::atomic<Instant> now{Instant{} + 1h};
    world.clock = &now;
    world.requestTakes = 750ms;
    FakeMainWindow window(world.AsFetch());
    SharedState& state = window.State();
    state.steadyClock = [&now] { return now.load(); };
    state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
    window.延时().SetText(c.delay);
    window.贴吧().SetText("abc");

    Instant cycleStart = now.load();
    OnCheckClicked(window);
    ASSERT_TRUE(window.WaitForWorkers());
    ASSERT_EQ(world.Asked(), "WC");
    int cycles = 1;
    for (const int told : c.told) {
      SCOPED_TRACE(told);
      EXPECT_EQ(Utf8(state.latest.Get()), "13:05:24 网页：被百度安全验证拦截；客户端列表：服务器返回 429，" +
                                              std::to_string(told) + " 秒后再试");
      for (int at = c.periodSeconds; at < told; at += c.periodSeconds) {
        now = cycleStart + std::chrono::seconds(at);
        window.Tick();
        ASSERT_TRUE(window.WaitForWorkers());
        EXPECT_EQ(world.Asked(), "") << "the tick " << at << " s on";
      }
      cycleStart += std::chrono::seconds(told) - 20ms;
      now = cycleStart;
      window.Tick();
      ASSERT_TRUE(window.WaitForWorkers());
      EXPECT_EQ(world.Asked(), "WC") << "the tick at the stated time";
      EXPECT_EQ(Utf8(window.标签1().GetText()), std::to_string(++cycles));
    }
  }
}

// Through the handlers: while the run backs off, ticks start no cycle and the
// counter stays; the title says when the next try comes.
TEST(BackOff, TicksStartNothingUntilItHasPassed) {
  World world;
  world.web = Web::kBlocked;
  world.client = Client::kErrorPage;
  FakeMainWindow window(world.AsFetch());
  SharedState& state = window.State();
  // Read by the workers, moved on by the test.
  std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{} + 1h};
  state.steadyClock = [&now] { return now.load(); };
  state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
  window.延时().SetText("10");
  window.贴吧().SetText("abc");

  OnCheckClicked(window);
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "WC");
  EXPECT_EQ(Utf8(state.latest.Get()), "13:05:24 网页：被百度安全验证拦截；客户端列表：请求过于频繁，30 秒后再试");
  EXPECT_EQ(Utf8(window.标签1().GetText()), "1");

  now = now.load() + 10s;
  window.Tick();
  now = now.load() + 10s;
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "");
  EXPECT_EQ(Utf8(window.标签1().GetText()), "1");

  now = now.load() + 10s;  // 30 s on: the next tick tries again, the web page first (it never answered usably)
  world.client = Client::kTooMany;
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "WC");
  EXPECT_EQ(Utf8(window.标签1().GetText()), "2");
  EXPECT_EQ(Utf8(state.latest.Get()), "13:05:24 网页：被百度安全验证拦截；客户端列表：服务器返回 429，60 秒后再试");

  // A refusal by one source and a plain failure of the other is no refusal of the program.
  now = now.load() + 60s;
  world.client = Client::kNone;
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "WC");
  EXPECT_EQ(Utf8(state.latest.Get()), "13:05:24 网页：被百度安全验证拦截；客户端列表：获取失败：无法连接");
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "WC");

  // 停止 ends a back-off, and the next 检测 starts at once with the web page.
  world.client = Client::kErrorPage;
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "WC");
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "");
  OnCheckClicked(window);  // 停止
  world.web = Web::kList;
  OnCheckClicked(window);  // 检测
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(world.Asked(), "W");
  EXPECT_EQ(Utf8(state.latest.Get()), "13:05:24 新增 3 个 ID（本页 3 个）");
}

}  // namespace
}  // namespace idwatch
