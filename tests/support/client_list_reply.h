#pragma once
// Small replies of the client thread list for tests above the reply's reader:
// FrsPageResIdl messages written field by field with the wire rules (varints
// and length-delimited fields only). The reader itself is tested against
// messages of an independent encoder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace idwatch::test {

inline std::string Varint(std::uint64_t value) {
  std::string bytes;
  while (value >= 0x80) {
    bytes += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes += static_cast<char>(value);
  return bytes;
}

inline std::string VarintField(int number, std::uint64_t value) {
  return Varint(static_cast<std::uint64_t>(number) << 3) + Varint(value);
}

inline std::string BytesField(int number, std::string_view bytes) {
  return Varint((static_cast<std::uint64_t>(number) << 3) | 2) + Varint(bytes.size()) + std::string(bytes);
}

// A reply with errorno 0 whose threads' last repliers have these user names
// (UTF-8), in this order.
inline std::string ClientListReplyOf(const std::vector<std::string>& names) {
  std::string data;
  std::int64_t threadId = 9000000000;
  for (const std::string& name : names) {
    const std::string replier = VarintField(2, 77) + BytesField(3, name) + BytesField(4, name + "_shown");
    data += BytesField(7, VarintField(1, static_cast<std::uint64_t>(threadId++)) + BytesField(19, replier));
  }
  return BytesField(1, VarintField(1, 0) + BytesField(2, "")) + BytesField(2, data);
}

// One thread of a reply: its last replier's user name (UTF-8; empty: the
// thread has no last_replyer), the time of its last reply (absent: no
// last_time_int) and whether it is pinned (is_top 1).
struct ListedThread {
  std::string replier;
  std::optional<std::int32_t> time;
  bool pinned = false;
};

// A reply with errorno 0 holding these threads, in this order, and a page
// whose has_more is `hasMore` (no page at all when absent).
inline std::string ClientListReplyOf(const std::vector<ListedThread>& threads, std::optional<int> hasMore) {
  std::string data;
  if (hasMore) data += BytesField(4, VarintField(1, 50) + VarintField(6, static_cast<std::uint64_t>(*hasMore)));
  std::int64_t threadId = 9000000000;
  for (const ListedThread& thread : threads) {
    std::string fields = VarintField(1, static_cast<std::uint64_t>(threadId++));
    if (thread.time) fields += VarintField(7, static_cast<std::uint64_t>(static_cast<std::int64_t>(*thread.time)));
    if (thread.pinned) fields += VarintField(9, 1);
    if (!thread.replier.empty()) fields += BytesField(19, VarintField(2, 77) + BytesField(3, thread.replier));
    data += BytesField(7, fields);
  }
  return BytesField(1, VarintField(1, 0) + BytesField(2, "")) + BytesField(2, data);
}

// A forum that moves more than two pages between a run's first two cycles,
// as the client list answers a run: the first cycle's page 1 (two pinned
// threads with old times, 48 others), then, 120 replies in new threads
// later, the second cycle's pages 1, 2 and 3 (page 3 reaches back to
// threads the first cycle read), then page 1 as the second cycle saw it for
// every later request. The end-to-end tests serve it to the real programs.
struct MovingForum {
  std::vector<std::string> replies;  // the bodies, in the order the run asks for them
  std::string quietPage;             // the body for every request after those
  std::vector<std::string> repliers; // every last replier shown, UTF-8, each once
};

inline MovingForum MovingForumReplies() {
  constexpr std::int32_t kNow = 1765500000;
  const std::vector<ListedThread> pinned = {{"置顶甲", 1700000000, true}, {"置顶乙", 1700000001, true}};
  std::vector<ListedThread> older;  // newest first
  for (int i = 0; i < 200; ++i) older.push_back({"回复者" + std::to_string(i), kNow - i, false});
  std::vector<ListedThread> moved;
  for (int i = 0; i < 120; ++i) moved.push_back({"new_" + std::to_string(i), kNow + 120 - i, false});
  moved.insert(moved.end(), older.begin(), older.end());
  auto page = [&pinned](const std::vector<ListedThread>& threads, int number) {
    std::vector<ListedThread> listed = number == 1 ? pinned : std::vector<ListedThread>{};
    const std::size_t from = number == 1 ? 0 : 48 + static_cast<std::size_t>(number - 2) * 50;
    const std::size_t count = number == 1 ? 48 : 50;
    listed.insert(listed.end(), threads.begin() + static_cast<std::ptrdiff_t>(from),
                  threads.begin() + static_cast<std::ptrdiff_t>(from + count));
    return ClientListReplyOf(listed, 1);
  };
  MovingForum forum;
  forum.replies = {page(older, 1), page(moved, 1), page(moved, 2), page(moved, 3)};
  forum.quietPage = page(moved, 1);
  for (const ListedThread& thread : pinned) forum.repliers.push_back(thread.replier);
  for (int i = 0; i < 48; ++i) forum.repliers.push_back(older[static_cast<std::size_t>(i)].replier);
  for (int i = 0; i < 120; ++i) forum.repliers.push_back(moved[static_cast<std::size_t>(i)].replier);
  return forum;
}

// A reply with the service's error number and message (UTF-8).
inline std::string ClientListErrorReply(int errorNumber, std::string_view message) {
  return BytesField(1, VarintField(1, static_cast<std::uint64_t>(errorNumber)) + BytesField(2, message));
}

}  // namespace idwatch::test
