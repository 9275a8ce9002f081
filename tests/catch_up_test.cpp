// Catching up past the client list's first page: a cycle that has fallen
// behind reads on, page by page, to where the run left off. The cycle over a
// scripted forum that answers the client list page by page (the pages it was
// asked for recorded), with a fixed clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/codepage.h"
#include "collector/client_list.h"
#include "collector/collect_cycle.h"
#include "state/shared_state.h"
#include "tests/support/client_list_reply.h"

namespace idwatch {
namespace {

using test::ListedThread;

constexpr int kPerPage = 50;
constexpr std::int32_t kNow = 1765500000;

// A forum as the client list shows it, newest reply first: its pinned
// threads (with old times) at the top of page 1, then its other threads,
// page 1 holding as many of them as the pinned ones leave room for. Every
// request is answered as the forum stands and recorded by its page.
class Forum {
 public:
  // `threads` unpinned threads and `pinned` pinned ones. The unpinned
  // threads' last repliers are old_0 to old_<n - 1>, n being the threads
  // page 1 shows, over and over, so that page 1 shows every one of them and
  // any other replier a cycle finds is a new one.
  Forum(int threads, int pinned) {
    const int onPage1 = kPerPage - pinned;
    for (int i = 0; i < pinned; ++i) pinned_.push_back({"top_" + std::to_string(i), 1000 + i, true});
    for (int i = 0; i < threads; ++i) threads_.push_back({"old_" + std::to_string(i % onPage1), kNow - i, false});
  }

  // How the list answers.
  bool withTimes = true;
  bool withHasMore = true;
  bool withRepliers = true;
  int failingPage = 0;  // answers 429

  // `count` new replies, each in another thread (the oldest threads come up
  // first), by new_<n>, one second apart.
  void Reply(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.pop_back();
      threads_.push_front({"new_" + std::to_string(replies_), kNow + 1 + replies_, false});
      ++replies_;
    }
  }

  Fetch AsFetch() {
    return [this](const FetchRequest& request, FetchReply& reply) { return Answer(request, reply); };
  }

  // The pages asked since the last call, e.g. "1,2,3"; "W" for the web
  // page. The forum answers as abc and as xyz ("xyz:1").
  std::string Asked() {
    std::lock_guard lock(mutex_);
    return std::exchange(asked_, std::string());
  }

 private:
  ByteSet Answer(const FetchRequest& request, FetchReply& reply) {
    int page = 0;
    std::string name;
    for (const char* forum : {"abc", "xyz"}) {
      for (int p = 1; p <= 20 && page == 0; ++p) {
        if (request.postBytes == ClientListRequest(forum, p).postBytes) page = p, name = forum;
      }
    }
    {
      std::lock_guard lock(mutex_);
      if (!asked_.empty()) asked_ += ",";
      asked_ += !request.rawBody ? "W" : page == 0 ? "?" : (name == "abc" ? "" : name + ":") + std::to_string(page);
    }
    if (page == 0) return ByteSet();  // no response
    reply = FetchReply{.responded = true, .status = 200, .failure = FetchFailure::kNone};
    if (page == failingPage) {
      reply.status = 429;
      return ByteSet(std::string("<html>429</html>"));
    }
    std::vector<ListedThread> listed;
    std::size_t from = 0;
    std::size_t count = kPerPage - pinned_.size();
    if (page == 1) {
      listed = pinned_;
    } else {
      from = count + static_cast<std::size_t>(page - 2) * kPerPage;
      count = kPerPage;
    }
    for (std::size_t i = from; i < from + count && i < threads_.size(); ++i) listed.push_back(threads_[i]);
    for (ListedThread& thread : listed) {
      if (!withTimes) thread.time.reset();
      if (!withRepliers) thread.replier.clear();
    }
    const std::optional<int> hasMore =
        withHasMore ? std::optional<int>(from + count < threads_.size() ? 1 : 0) : std::nullopt;
    return ByteSet(test::ClientListReplyOf(listed, hasMore));
  }

  std::vector<ListedThread> pinned_;
  std::deque<ListedThread> threads_;
  int replies_ = 0;
  std::mutex mutex_;
  std::string asked_;
};

std::set<std::string> IdsIn(const ReportList& list) {
  std::set<std::string> ids;
  for (int row = 0; row < list.RowCount(); ++row) ids.insert(std::string(list.CellText(row, 1).Bytes()));
  return ids;
}

// A run that asks the client list first, as every run does once it answered.
struct Watch {
  explicit Watch(Forum& forum) {
    state.fetch = forum.AsFetch();
    state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
    run = state.pace.StartRun(10000);
    state.pace.Usable(run, Source::kClientList);
  }
  void Cycle() { CollectCycle(state, "abc", run); }
  std::string Title() const { return TextToUtf8(state.latest.Get()); }

  SharedState state;
  std::uint64_t run = 0;
};

// The run's first cycle reads page 1 and sets the mark; the forum then gets
// replies; the second cycle reads on as far as the replies reach, and every
// new replier is in the list, once.
TEST(CatchingUp, ACycleReadsOnToWhereTheRunLeftOff) {
  struct Case {
    const char* name;
    int threads = 1000;
    int pinned = 2;
    int replies;
    bool withTimes = true;
    bool withHasMore = true;
    const char* asked;  // by the second cycle
    int newRows;
    const char* title;
  };
  const Case cases[] = {
      {.name = "a quiet forum", .replies = 0, .asked = "1", .newRows = 0,
       .title = "13:05:24 新增 0 个 ID（客户端列表 50 个）"},
      {.name = "fewer than page 1 holds", .replies = 10, .asked = "1", .newRows = 10,
       .title = "13:05:24 新增 10 个 ID（客户端列表 50 个）"},
      {.name = "all but one of page 1's unpinned threads", .replies = 47, .asked = "1", .newRows = 47,
       .title = "13:05:24 新增 47 个 ID（客户端列表 50 个）"},
      // The two pinned threads are older than the mark but never decide.
      {.name = "every unpinned thread of page 1", .replies = 48, .asked = "1,2", .newRows = 48,
       .title = "13:05:24 新增 48 个 ID（客户端列表 100 个）"},
      {.name = "one more than page 1 holds", .replies = 49, .asked = "1,2", .newRows = 49,
       .title = "13:05:24 新增 49 个 ID（客户端列表 100 个）"},
      {.name = "into page 3", .replies = 120, .asked = "1,2,3", .newRows = 120,
       .title = "13:05:24 新增 120 个 ID（客户端列表 150 个）"},
      // A quarter of an hour's back-off in a forum that got 300 replies.
      {.name = "300 replies", .replies = 300, .asked = "1,2,3,4,5,6,7", .newRows = 300,
       .title = "13:05:24 新增 300 个 ID（客户端列表 350 个）"},
      // Ten pages hold 498 of the 600: the title says some may be missing.
      {.name = "more than ten pages", .replies = 600, .asked = "1,2,3,4,5,6,7,8,9,10", .newRows = 498,
       .title = "13:05:24 新增 498 个 ID（客户端列表 500 个，可能有遗漏）"},
      {.name = "the list ends with has_more 0", .threads = 60, .replies = 60, .asked = "1,2", .newRows = 60,
       .title = "13:05:24 新增 60 个 ID（客户端列表 62 个）"},
      // Without has_more the reading goes on to a page without threads.
      {.name = "the list ends without has_more", .threads = 60, .replies = 60, .withHasMore = false,
       .asked = "1,2,3", .newRows = 60, .title = "13:05:24 新增 60 个 ID（客户端列表 62 个）"},
      {.name = "no pinned thread: page 1 has room for one more", .pinned = 0, .replies = 49, .asked = "1",
       .newRows = 49, .title = "13:05:24 新增 49 个 ID（客户端列表 50 个）"},
      // Without times a cycle never reads on: page 1's repliers alone.
      {.name = "no times", .replies = 120, .withTimes = false, .asked = "1", .newRows = 48,
       .title = "13:05:24 新增 48 个 ID（客户端列表 50 个）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forum forum(c.threads, c.pinned);
    forum.withTimes = c.withTimes;
    forum.withHasMore = c.withHasMore;
    Watch watch(forum);
    watch.Cycle();
    EXPECT_EQ(forum.Asked(), "1");  // no mark yet: page 1 alone, however busy the forum
    const int before = watch.state.list.RowCount();
    EXPECT_EQ(before, std::min(c.threads, kPerPage - c.pinned) + c.pinned);

    forum.Reply(c.replies);
    watch.Cycle();
    EXPECT_EQ(forum.Asked(), c.asked);
    EXPECT_EQ(watch.Title(), c.title);
    EXPECT_EQ(watch.state.list.RowCount() - before, c.newRows);
    if (c.newRows == c.replies) {
      const std::set<std::string> ids = IdsIn(watch.state.list);
      for (int k = 0; k < c.replies; ++k) EXPECT_TRUE(ids.contains("new_" + std::to_string(k))) << k;
    }
    // As one list read in order, page 1 first: the oldest new reply read is on top.
    if (c.newRows > 0) {
      EXPECT_EQ(std::string(watch.state.list.CellText(0, 1).Bytes()), "new_" + std::to_string(c.replies - c.newRows));
    }

    // The mark moved to the newest reply read: the next cycle reads page 1 alone.
    watch.Cycle();
    EXPECT_EQ(forum.Asked(), "1");
  }
}

// A later page that fails keeps what the earlier pages gave, says why, and
// starts no back-off; the mark stays where the pages read reach, so the next
// cycle reads on to there again and the repliers past the failed page are
// collected then.
TEST(CatchingUp, ALaterPageThatFailsLosesNothing) {
  Forum forum(1000, 2);
  Watch watch(forum);
  watch.Cycle();
  EXPECT_EQ(forum.Asked(), "1");
  const int before = watch.state.list.RowCount();

  forum.Reply(120);
  forum.failingPage = 3;
  watch.Cycle();
  EXPECT_EQ(forum.Asked(), "1,2,3");
  EXPECT_EQ(watch.Title(), "13:05:24 新增 98 个 ID（客户端列表 100 个；第 3 页：服务器返回 429）");
  EXPECT_EQ(watch.state.list.RowCount() - before, 98);
  EXPECT_FALSE(watch.state.pace.BackingOff(std::chrono::steady_clock::now()));
  EXPECT_EQ(watch.state.pace.FirstSource(), Source::kClientList);

  forum.failingPage = 0;
  watch.Cycle();
  EXPECT_EQ(forum.Asked(), "1,2,3");
  EXPECT_EQ(watch.Title(), "13:05:24 新增 22 个 ID（客户端列表 150 个）");
  const std::set<std::string> ids = IdsIn(watch.state.list);
  for (int k = 0; k < 120; ++k) EXPECT_TRUE(ids.contains("new_" + std::to_string(k))) << k;
  EXPECT_EQ(watch.state.list.RowCount() - before, 120);

  watch.Cycle();
  EXPECT_EQ(forum.Asked(), "1");
}

// Cycles that overlap (a fetch slower than the period) read on side by side:
// each replier is still listed once, and the mark ends at the newest reply.
TEST(CatchingUp, OverlappingCyclesListEachReplierOnce) {
  Forum forum(1000, 2);
  Watch watch(forum);
  watch.Cycle();
  const int before = watch.state.list.RowCount();
  forum.Reply(300);
  std::vector<std::thread> cycles;
  for (int i = 0; i < 4; ++i) cycles.emplace_back([&watch] { watch.Cycle(); });
  for (std::thread& cycle : cycles) cycle.join();
  EXPECT_EQ(watch.state.list.RowCount() - before, 300);
  const std::set<std::string> ids = IdsIn(watch.state.list);
  for (int k = 0; k < 300; ++k) EXPECT_TRUE(ids.contains("new_" + std::to_string(k))) << k;
  EXPECT_EQ(watch.state.mark.Get(watch.run, "abc"), kNow + 300);
  forum.Asked();
  watch.Cycle();
  EXPECT_EQ(forum.Asked(), "1");
}

// A mark belongs to its run and its forum name, and only a usable answer sets one.
TEST(CatchingUp, OnlyTheRunsOwnMarkForTheSameForumMakesACycleReadOn) {
  const Text abc = "abc";
  {
    SCOPED_TRACE("a new run starts without a mark");
    Forum forum(1000, 2);
    Watch watch(forum);
    watch.Cycle();
    forum.Reply(120);
    watch.run = watch.state.pace.StartRun(10000);  // 停止, then 检测
    watch.state.pace.Usable(watch.run, Source::kClientList);
    watch.Cycle();
    EXPECT_EQ(forum.Asked(), "1,1");
  }
  {
    SCOPED_TRACE("a cycle for another forum name drops the mark");
    Forum forum(1000, 2);
    Watch watch(forum);
    watch.Cycle();
    CollectCycle(watch.state, "xyz", watch.run);  // an edited 贴吧
    forum.Reply(120);
    watch.Cycle();
    EXPECT_EQ(forum.Asked(), "1,xyz:1,1");
  }
  {
    SCOPED_TRACE("page 1 without last repliers sets no mark");
    Forum forum(1000, 2);
    forum.withRepliers = false;
    Watch watch(forum);
    watch.Cycle();
    EXPECT_EQ(forum.Asked(), "1,W");
    EXPECT_EQ(watch.Title(), "13:05:24 网页：获取失败：没有响应；客户端列表：帖子没有“最后回复人”，接口可能已变");
    EXPECT_EQ(watch.state.mark.Get(watch.run, abc), std::nullopt);
    forum.withRepliers = true;
    forum.Reply(120);
    watch.Cycle();
    EXPECT_EQ(forum.Asked(), "1");
  }
  // The mark only moves forward, and a late cycle of an earlier run changes nothing.
  CatchUpMark mark;
  mark.MoveTo(2, abc, 500);
  mark.MoveTo(2, abc, 400);
  EXPECT_EQ(mark.Get(2, abc), 500);
  mark.MoveTo(1, abc, 900);
  EXPECT_EQ(mark.Get(2, abc), 500);
  EXPECT_EQ(mark.Get(1, abc), std::nullopt);
  EXPECT_EQ(mark.Get(2, "xyz"), std::nullopt);
  mark.MoveTo(3, abc, 100);
  EXPECT_EQ(mark.Get(3, abc), 100);
  EXPECT_EQ(mark.Get(2, abc), std::nullopt);
}

}  // namespace
}  // namespace idwatch
