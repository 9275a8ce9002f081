// The client thread list's request bytes and the reading of its replies,
// against messages written by protoc's Python code (the fixtures that
// make_client_list_fixtures.py writes into the build tree).
#include "collector/client_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/byte_set.h"
#include "base/codepage.h"
#include "tests/support/temp_directory.h"

#ifndef IDWATCH_CLIENT_LIST_FIXTURES
#error "IDWATCH_CLIENT_LIST_FIXTURES must name the directory of the client list fixtures"
#endif

namespace idwatch {
namespace {

using Kind = ClientListAnswer::Kind;

Text U(std::string_view utf8) { return TextFromUtf8(utf8); }

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

// The fixture directory is a Linux path; under Wine the whole Linux file
// system is the Z: drive.
std::filesystem::path FixturePath(const std::string& name) {
#ifdef _WIN32
  return std::filesystem::path("Z:" IDWATCH_CLIENT_LIST_FIXTURES) / (name + ".bin");
#else
  return std::filesystem::path(IDWATCH_CLIENT_LIST_FIXTURES) / (name + ".bin");
#endif
}

std::string Fixture(const std::string& name) {
  const std::filesystem::path path = FixturePath(name);
  EXPECT_TRUE(std::filesystem::exists(path)) << path.string() << " is missing (the build writes it)";
  return ReadBytes(path);
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kThreads: return "threads";
    case Kind::kServiceError: return "service error";
    case Kind::kPage: return "page";
    case Kind::kUnreadable: return "unreadable";
  }
  return "?";
}

TEST(ClientListRequest, MessageIsTheServicesForLiYi) {
  EXPECT_EQ(Hex(ClientListMessage("李毅")), "0a1b0a06e69d8ee6af8510321837ba020908021205362e302e31f80206");
}

// Names whose lengths need one and two length bytes, and none; page 1
// without pn, later pages with it (one and two bytes).
TEST(ClientListRequest, MessageIsWhatProtocolBuffersWrite) {
  struct Case {
    const char* fixture;
    std::string forumName;
    int page;
  };
  std::string longName;
  for (int i = 0; i < 70; ++i) longName += "吧";
  const Case cases[] = {
      {"request-liyi", "李毅", 1},          {"request-empty", "", 1},
      {"request-long", longName, 1},        {"request-liyi-page-2", "李毅", 2},
      {"request-liyi-page-10", "李毅", 10}, {"request-long-page-200", longName, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string expected = Fixture(c.fixture);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Hex(ClientListMessage(c.forumName, c.page)), Hex(expected));
  }
  // Page 1 is the message the list has always been asked with.
  EXPECT_EQ(ClientListMessage("李毅", 1), ClientListMessage("李毅"));
  EXPECT_EQ(ClientListMessage("李毅", 0), ClientListMessage("李毅"));
}

TEST(ClientListRequest, PostsOnePartToTheClientHost) {
  const FetchRequest request = ClientListRequest(U("李毅"));
  EXPECT_EQ(request.address, Text("http://" + std::string(ClientHost()) + "/c/f/frs/page?cmd=301001"));
  EXPECT_FALSE(ClientHost().empty());
  const std::string message = ClientListMessage("李毅");
  EXPECT_EQ(Hex(request.postBytes.Bytes()),
            Hex("---*_r1999\r\n"
                "Content-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n"
                "\r\n" +
                message +
                "\r\n"
                "---*_r1999--\r\n"));
  EXPECT_EQ(request.headers, Text("x_bd_data_type: protobuf\r\nContent-Type: multipart/form-data; boundary=-*_r1999"));
  EXPECT_TRUE(request.rawBody);

  const FetchRequest third = ClientListRequest(U("李毅"), 3);
  EXPECT_EQ(third.address, request.address);
  EXPECT_EQ(third.headers, request.headers);
  const std::string thirdMessage = ClientListMessage("李毅", 3);
  EXPECT_NE(thirdMessage, message);
  EXPECT_NE(third.postBytes.Bytes().find(thirdMessage), std::string_view::npos);
}

TEST(ClientListReply, ReadsEveryKindOfReply) {
  struct Case {
    const char* fixture;
    Kind kind;
    int threadCount = 0;
    std::vector<Text> ids = {};
    int errorNumber = 0;
    Text errorMessage = {};
  };
  std::vector<Text> fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back(U("回复者" + std::to_string(i)));

  const Case cases[] = {
      // The name of last_replyer; never the author, never User.id.
      {"fifty-threads", Kind::kThreads, 50, fifty},
      {"unknown-fields", Kind::kThreads, 2, {U("甲"), U("乙")}},
      {"replier-missing", Kind::kThreads, 3, {U("有")}},
      // name empty or absent: name_show; name_show empty: the name.
      {"name-empty", Kind::kThreads, 3, {U("显示甲"), U("显示乙"), U("丙")}},
      {"names-both-empty", Kind::kThreads, 3, {}},
      // A name is a text up to its first NUL; one that begins with NUL gives none.
      {"name-with-nul", Kind::kThreads, 2, {U("显示"), U("乙")}},
      {"duplicates", Kind::kThreads, 5, {U("甲"), U("乙"), U("甲"), U("甲"), U("乙")}},
      // As a page's text: every character whole, one code page 936 lacks as
      // its four-byte code.
      {"outside-code-page", Kind::kThreads, 3,
       {Text("a\x94\x39\xFC\x36" "b"), Text("\x83\x36\x84\x33\x82\x37\xF4\x30"), Text("\xA8\xA6")}},
      // Fields given twice are merged, as protocol buffers do.
      {"replier-twice", Kind::kThreads, 1, {U("后")}},
      {"two-replies", Kind::kThreads, 2, {U("甲"), U("乙")}},
      {"empty-list", Kind::kThreads},
      {"no-error-field", Kind::kThreads, 1, {U("甲")}},
      {"garbage-in-author", Kind::kThreads, 1, {U("甲")}},
      {"service-error", Kind::kServiceError, 0, {}, 110003, U("未知错误")},
      {"service-error-negative", Kind::kServiceError, 0, {}, -1},
      {"empty-body", Kind::kUnreadable},
      {"truncated", Kind::kUnreadable},
      {"truncated-in-varint", Kind::kUnreadable},
      {"length-past-end", Kind::kUnreadable},
      {"length-past-message", Kind::kUnreadable},
      {"garbage-in-replier", Kind::kUnreadable},
      {"wrong-type-thread-list", Kind::kUnreadable},
      {"wrong-type-errorno", Kind::kUnreadable},
      {"wrong-type-name", Kind::kUnreadable},
      {"wrong-type-time", Kind::kUnreadable},
      {"wrong-type-top", Kind::kUnreadable},
      {"wrong-type-page", Kind::kUnreadable},
      {"wrong-type-has-more", Kind::kUnreadable},
      {"group", Kind::kUnreadable},
      {"json", Kind::kUnreadable},
      {"html-page", Kind::kPage},
      {"html-page-after-space", Kind::kPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const ClientListAnswer answer = ReadClientListReply(Fixture(c.fixture));
    EXPECT_EQ(KindName(answer.kind), std::string(KindName(c.kind)));
    EXPECT_EQ(answer.threadCount, c.threadCount);
    EXPECT_EQ(answer.ids, c.ids);
    EXPECT_EQ(answer.errorNumber, c.errorNumber);
    EXPECT_EQ(answer.errorMessage, c.errorMessage);
  }
}

// What a cycle reads on by: the unpinned threads' reply times and the page's
// fields, each absent and present.
TEST(ClientListReply, ReadsTheThreadsTimesAndThePage) {
  using Times = ClientListAnswer::Times;
  using Page = ClientListAnswer::Page;
  struct Case {
    const char* fixture;
    int threadCount;
    Times times;
    Page page = {};
  };
  const Case cases[] = {
      // A pinned thread is left out whatever its time; is_top 0 is unpinned;
      // a thread without a replier still has its time. Every page field.
      {"times-and-page", 4, {3, 3, 1765500050, 1765500200}, {50, 1, 900, 18, 1, 0}},
      {"times-absent", 2, {1, 0, 0, 0}},
      {"times-partly", 2, {2, 1, 1765500000, 1765500000}},
      {"pinned-only", 2, {0, 0, 0, 0}},  // any is_top but 0 pins
      {"times-extreme", 3, {3, 3, -5, 2147483647}},
      {"last-page", 1, {1, 1, 1765500000, 1765500000}, {.hasMore = 0}},
      {"page-twice", 0, {}, {.currentPage = 2, .hasMore = 0}},
      {"time-twice", 1, {1, 1, 1765500000, 1765500000}},
      {"unknown-fields", 2, {2, 2, 1765500000, 1765500001}, {.pageSize = 50, .hasMore = 1}},
      {"fifty-threads", 50, {50, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const ClientListAnswer answer = ReadClientListReply(Fixture(c.fixture));
    ASSERT_EQ(KindName(answer.kind), std::string(KindName(Kind::kThreads)));
    EXPECT_EQ(answer.threadCount, c.threadCount);
    EXPECT_EQ(answer.times.unpinned, c.times.unpinned);
    EXPECT_EQ(answer.times.timed, c.times.timed);
    if (c.times.timed > 0) {
      EXPECT_EQ(answer.times.oldest, c.times.oldest);
      EXPECT_EQ(answer.times.newest, c.times.newest);
    }
    EXPECT_TRUE(answer.page == c.page);
    EXPECT_EQ(answer.page.hasMore.has_value(), c.page.hasMore.has_value());  // absent is not 0
  }
}

// Keys and lengths of 2^32 or more, which a reader of 32-bit numbers would
// take for small ones; the highest and the reserved field numbers.
TEST(ClientListReply, KeysAndLengthsOutOfRangeAreMalformed) {
  struct Case {
    const char* name;
    std::string body;
    Kind kind;
  };
  // data { thread_list { last_replyer { name: "ab" } } }
  const std::string thread = std::string("\x3A\x07\x9A\x01\x04\x1A\x02" "ab", 9);
  const std::string good = "\x12\x09" + thread;
  const Case cases[] = {
      {"well formed", good, Kind::kThreads},
      // The data field's key 0x12 with bit 35 set: 0x8000000012.
      {"key of 2^35 + 0x12", "\x92\x80\x80\x80\x80\x01\x09" + thread, Kind::kUnreadable},
      // Its length 9 + 2^32.
      {"length of 2^32 + 9", "\x12\x89\x80\x80\x80\x10" + thread, Kind::kUnreadable},
      // An unknown field's length 2^32: skipping it would skip nothing.
      {"unknown length of 2^32", "\x2A\x80\x80\x80\x80\x10" + good, Kind::kUnreadable},
      {"field 0", std::string("\x02\x00", 2) + good, Kind::kUnreadable},
      {"field 19000", std::string("\xC0\xA3\x09\x00", 4) + good, Kind::kUnreadable},
      {"field 19999", std::string("\xF8\xE1\x09\x00", 4) + good, Kind::kUnreadable},
      {"field 20000", std::string("\x80\xE2\x09\x00", 4) + good, Kind::kThreads},
      {"field 2^29 - 1", std::string("\xF8\xFF\xFF\xFF\x0F\x00", 6) + good, Kind::kThreads},
      {"wire type 6", "\x0E" + good, Kind::kUnreadable},
      {"wire type 7", "\x0F" + good, Kind::kUnreadable},
      // A varint of ten bytes is the longest there is.
      {"ten-byte varint", "\x18\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01" + good, Kind::kThreads},
      {"eleven-byte varint", "\x18\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x81\x01" + good, Kind::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientListAnswer answer = ReadClientListReply(c.body);
    EXPECT_EQ(KindName(answer.kind), std::string(KindName(c.kind)));
    if (c.kind == Kind::kThreads) {
      EXPECT_EQ(answer.ids, std::vector<Text>{"ab"});
    }
  }
}

// Every way of cutting a reply short or changing one of its bytes gives an
// answer and never reads outside the body (the sanitizer builds see that).
TEST(ClientListReply, EveryCutAndEveryChangedByteIsAnswered) {
  const std::string reply = Fixture("unknown-fields");
  ASSERT_FALSE(reply.empty());
  for (std::size_t length = 0; length < reply.size(); ++length) {
    const std::string cut = reply.substr(0, length);
    const ClientListAnswer answer = ReadClientListReply(cut);
    // The data field, which holds the threads, takes up the middle of the
    // reply: a cut there never passes for a reply.
    if (length > reply.size() / 4 && length < reply.size() * 3 / 4) {
      EXPECT_EQ(answer.kind, Kind::kUnreadable) << length;
    }
  }
  for (std::size_t at = 0; at < reply.size(); ++at) {
    for (const unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
      std::string changed = reply;
      changed[at] = static_cast<char>(value);
      (void)ReadClientListReply(changed);
    }
  }
}

}  // namespace
}  // namespace idwatch
