#pragma once
// The mobile client's thread list: the second source of last repliers. One
// module knows its request (a protocol-buffer message in a multipart POST)
// and its reply (a protocol-buffer message). Pure functions, any thread.
//
// The request, a plain http:// POST to the client host:
//   POST /c/f/frs/page?cmd=301001 HTTP/1.1
//   x_bd_data_type: protobuf
//   Content-Type: multipart/form-data; boundary=-*_r1999
// with one part, "data", holding the message FrsPageReqIdl { DataReq data = 1 }:
//   kw = 1 (the forum name, UTF-8), rn = 2 (50), rn_need = 3 (55),
//   is_good = 4 (0), pn = 15 (the page, 1 for the first; absent for the
//   first, as the service's own clients send it), common = 39 {
//   _client_type = 1 (2), _client_version = 2 ("6.0.1") },
//   sort_type = 47 (6, newest reply first).
//
// The reply: FrsPageResIdl { Error error = 1; DataRes data = 2; } with
//   Error { int32 errorno = 1; string errmsg = 2; },
//   DataRes { Page page = 4; repeated ThreadInfo thread_list = 7; ... },
//   Page { int32 page_size = 1; int32 current_page = 3; int32 total_count = 4;
//          int32 total_page = 5; int32 has_more = 6; int32 has_prev = 7; ... },
//   ThreadInfo { int64 id = 1; int32 last_time_int = 7 (the time of its last
//                reply, Unix seconds); int32 is_top = 9 (pinned when not 0);
//                User author = 18; User last_replyer = 19; ... },
//   User { int64 id = 2; string name = 3; string name_show = 4; ... }.
// Every other field, of wire type varint, 64-bit, length-delimited or 32-bit,
// is skipped at every level. A field read more than once counts as protocol
// buffers merge it: the last errorno, errmsg, name, name_show, last_time_int,
// is_top and page field count, and every thread of every data field, in
// their order. An int32 sent as a longer varint keeps its low 32 bits.
//
// Well formed means: every key and length is a varint of at most ten bytes
// below 2^32; no field number is 0 or within 19000-19999 (reserved by
// protocol buffers); no wire type is a group (3, 4; proto3 has none, so a
// group makes the reply malformed) or 6, 7; every field fits within its
// message; every field read has the wire type its declaration gives it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "state/fetch.h"

namespace idwatch {

// The client list's host (and optional ":port"), fixed when the program is
// built (IDWATCH_CLIENT_HOST).
std::string_view ClientHost();

// "http://" + ClientHost() + "/c/f/frs/page?cmd=301001".
Text ClientListAddress();

// The request message FrsPageReqIdl for page `page` of a forum whose name is
// given in UTF-8; pn is written for a page above 1 only, so page 1's message
// is the one the list has always been asked with.
// For 李毅: 0a1b0a06e69d8ee6af8510321837ba020908021205362e302e31f80206.
std::string ClientListMessage(std::string_view forumNameUtf8, int page = 1);

// The whole request for page `page` of the forum `forumName` (the text of
// 贴吧, code page 936): the address, the multipart body around
// ClientListMessage, the two header lines above, and a raw body (no charset
// conversion, gzip accepted, no cookies).
FetchRequest ClientListRequest(const Text& forumName, int page = 1);

// What a reply body says.
struct ClientListAnswer {
  enum class Kind {
    kThreads,       // a well-formed message with errorno 0: `ids`, `threadCount`
    kServiceError,  // a well-formed message with errorno other than 0
    kPage,          // not well formed, and its first byte after a UTF-8 byte order mark and white space
                    // is "<": an HTML page instead of a message (the service's "贴吧404", a block page)
    kUnreadable,    // anything else: truncated, a wrong wire type on a field read, a length past the end,
                    // an empty body
  };
  Kind kind = Kind::kUnreadable;
  int errorNumber = 0;     // kServiceError: errorno
  Text errorMessage;       // kServiceError: errmsg, converted to code page 936, not cleaned
  int threadCount = 0;     // kThreads: the threads in thread_list
  // kThreads: each thread's last replier, in the reply's order: its name,
  // else its name_show; each converted from UTF-8 to code page 936 as a
  // page's text is (Utf8ToCp936, then up to the first NUL), and a name that
  // gives the empty text counts as empty. A thread without last_replyer, or
  // with both names empty, gives nothing. Duplicates stay (the list drops
  // them). Never User.id.
  std::vector<Text> ids;

  // kThreads: the reply times of its unpinned threads (is_top absent or 0),
  // what a cycle needs to know to read on past page 1. Pinned threads are
  // left out: the service lists them first whatever their times.
  struct Times {
    int unpinned = 0;       // unpinned threads
    int timed = 0;          // of them, those with last_time_int
    std::int32_t oldest = 0;  // the oldest and the newest of those times (when timed > 0)
    std::int32_t newest = 0;
    friend bool operator==(const Times&, const Times&) = default;
  };
  Times times;
  // kThreads: data.page's fields, each where the reply has it.
  struct Page {
    std::optional<std::int32_t> pageSize, currentPage, totalCount, totalPage, hasMore, hasPrev;
    friend bool operator==(const Page&, const Page&) = default;
  };
  Page page;
};

// Reads a reply body, as received. Never fails; the time it takes and the
// memory it holds grow with the body's length only (no recursion: the
// nesting read is four messages deep, and skipped fields are not entered).
ClientListAnswer ReadClientListReply(std::string_view body);

}  // namespace idwatch
