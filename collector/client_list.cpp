// The client thread list's request and the reading of its reply (see
// client_list.h). The request message is written here (seven fields); the
// reply is read with protozero, which walks the wire format in place.

#include "collector/client_list.h"

#include <protozero/pbf_reader.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_set.h"
#include "base/codepage.h"

#ifndef IDWATCH_CLIENT_HOST
#error "IDWATCH_CLIENT_HOST must name the host of the client thread list"
#endif

namespace idwatch {
namespace {

namespace pz = protozero;

// --- The request ---------------------------------------------------------

constexpr std::string_view kBoundaryLine = "---*_r1999";  // "--" and the boundary "-*_r1999"

void PutVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void PutKey(std::string& out, std::uint32_t field, pz::pbf_wire_type type) {
  PutVarint(out, (std::uint64_t{field} << 3) | static_cast<std::uint32_t>(type));
}

void PutInt(std::string& out, std::uint32_t field, std::int32_t value) {
  if (value == 0) return;  // proto3: a zero is not written
  PutKey(out, field, pz::pbf_wire_type::varint);
  // A negative int32 goes as its 64-bit two's complement (ten bytes).
  PutVarint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

void PutBytes(std::string& out, std::uint32_t field, std::string_view bytes) {
  if (bytes.empty()) return;  // proto3: an empty string or message is not written
  PutKey(out, field, pz::pbf_wire_type::length_delimited);
  PutVarint(out, bytes.size());
  out += bytes;
}

// --- The reply -----------------------------------------------------------
// Every protozero call below may throw protozero::exception for bytes that
// are not a well-formed message; ReadClientListReply catches it.

// Thrown for a field that is read but came with another wire type.
struct WrongWireType : pz::exception {
  const char* what() const noexcept override { return "a read field has the wrong wire type"; }
};

// protozero reads a field's key and a length as 32-bit numbers and drops
// any higher bits, so a key or length of 2^32 or more would pass for a
// small one. No well-formed reply holds one (a body is far shorter), so one
// makes the reply malformed: checked here before protozero reads it.
void RequireBelow2To32(const pz::pbf_reader& message) {
  const pz::data_view rest = message.data();
  const char* at = rest.data();
  if (pz::decode_varint(&at, rest.data() + rest.size()) > 0xFFFFFFFFu) throw pz::end_of_buffer_exception{};
}

// Moves to the message's next field; false at its end.
bool NextField(pz::pbf_reader& message) {
  if (!message) return false;
  RequireBelow2To32(message);  // the key
  message.next();
  if (message.wire_type() == pz::pbf_wire_type::length_delimited) RequireBelow2To32(message);  // the length
  return true;
}

void Expect(const pz::pbf_reader& message, pz::pbf_wire_type type) {
  if (message.wire_type() != type) throw WrongWireType{};
}

std::string_view ReadView(pz::pbf_reader& message) {
  Expect(message, pz::pbf_wire_type::length_delimited);
  const pz::data_view view = message.get_view();
  return {view.data(), view.size()};
}

// An int32 field: a varint, of which the low 32 bits count.
std::int32_t ReadInt32(pz::pbf_reader& message) {
  Expect(message, pz::pbf_wire_type::varint);
  return message.get_int32();
}

pz::pbf_reader ReadMessage(pz::pbf_reader& message) {
  Expect(message, pz::pbf_wire_type::length_delimited);
  return message.get_message();
}

// A UTF-8 text of the reply as a page's text becomes: code page 936, up to
// a NUL.
Text FromUtf8(std::string_view utf8) { return Text(Utf8ToCp936(utf8)); }

// What the reply holds. The IDs are converted thread by thread, so that no
// more than one thread's names are held as views; a reply found malformed
// later drops them.
struct Reading {
  std::int32_t errorNumber = 0;
  std::string_view errorMessage;
  int threadCount = 0;
  std::vector<Text> ids;
  ClientListAnswer::Times times;
  ClientListAnswer::Page page;
};

// A last replier's names, empty when absent.
struct Replier {
  std::string_view name;
  std::string_view nameShow;
};

// A field that appears more than once is read as protocol buffers merge it:
// the last value of a plain field counts, the fields of a repeated message
// field all count (Error's and last_replyer's fields, data's threads).

void ReadError(pz::pbf_reader error, Reading& reading) {
  while (NextField(error)) {
    switch (error.tag()) {
      case 1:  // errorno
        reading.errorNumber = ReadInt32(error);
        break;
      case 2:  // errmsg
        reading.errorMessage = ReadView(error);
        break;
      default:
        error.skip();
    }
  }
}

void ReadUser(pz::pbf_reader user, Replier& replier) {
  while (NextField(user)) {
    switch (user.tag()) {
      case 3:  // name
        replier.name = ReadView(user);
        break;
      case 4:  // name_show
        replier.nameShow = ReadView(user);
        break;
      default:
        user.skip();
    }
  }
}

void ReadThread(pz::pbf_reader thread, Reading& reading) {
  Replier replier;
  std::optional<std::int32_t> lastTime;
  bool pinned = false;
  while (NextField(thread)) {
    switch (thread.tag()) {
      case 7:  // last_time_int
        lastTime = ReadInt32(thread);
        break;
      case 9:  // is_top
        pinned = ReadInt32(thread) != 0;
        break;
      case 19:  // last_replyer
        ReadUser(ReadMessage(thread), replier);
        break;
      default:
        thread.skip();
    }
  }
  ++reading.threadCount;
  if (!pinned) {
    ClientListAnswer::Times& times = reading.times;
    ++times.unpinned;
    if (lastTime) {
      times.oldest = times.timed == 0 ? *lastTime : std::min(times.oldest, *lastTime);
      times.newest = times.timed == 0 ? *lastTime : std::max(times.newest, *lastTime);
      ++times.timed;
    }
  }
  // The name when it gives an ID; a name that is empty, or begins with a
  // NUL (the text ends there), falls back to the display name.
  Text id = FromUtf8(replier.name);
  if (id.IsEmpty()) id = FromUtf8(replier.nameShow);
  if (!id.IsEmpty()) reading.ids.push_back(std::move(id));
}

void ReadPage(pz::pbf_reader page, ClientListAnswer::Page& read) {
  while (NextField(page)) {
    switch (page.tag()) {
      case 1: read.pageSize = ReadInt32(page); break;
      case 3: read.currentPage = ReadInt32(page); break;
      case 4: read.totalCount = ReadInt32(page); break;
      case 5: read.totalPage = ReadInt32(page); break;
      case 6: read.hasMore = ReadInt32(page); break;
      case 7: read.hasPrev = ReadInt32(page); break;
      default: page.skip();
    }
  }
}

void ReadData(pz::pbf_reader data, Reading& reading) {
  while (NextField(data)) {
    switch (data.tag()) {
      case 4:  // page
        ReadPage(ReadMessage(data), reading.page);
        break;
      case 7:  // thread_list
        ReadThread(ReadMessage(data), reading);
        break;
      default:
        data.skip();
    }
  }
}

void ReadReply(std::string_view body, Reading& reading) {
  pz::pbf_reader reply(body.data(), body.size());
  while (NextField(reply)) {
    switch (reply.tag()) {
      case 1:  // error
        ReadError(ReadMessage(reply), reading);
        break;
      case 2:  // data
        ReadData(ReadMessage(reply), reading);
        break;
      default:
        reply.skip();
    }
  }
}

// A body that is no message but begins, after an optional UTF-8 byte order
// mark and white space, with "<": an HTML page. (A message never begins with
// "<", which would be an end-group key.)
bool LooksLikePage(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const std::size_t first = body.find_first_not_of(" \t\r\n\f\v");
  return first != std::string_view::npos && body[first] == '<';
}

}  // namespace

std::string_view ClientHost() { return IDWATCH_CLIENT_HOST; }

Text ClientListAddress() {
  std::string address = "http://";
  address += ClientHost();
  address += "/c/f/frs/page?cmd=301001";
  return Text(std::move(address));
}

std::string ClientListMessage(std::string_view forumNameUtf8, int page) {
  std::string common;  // CommonReq
  PutInt(common, 1, 2);  // _client_type
  PutBytes(common, 2, "6.0.1");  // _client_version

  std::string data;  // DataReq
  PutBytes(data, 1, forumNameUtf8);  // kw
  PutInt(data, 2, 50);  // rn
  PutInt(data, 3, 55);  // rn_need
  PutInt(data, 4, 0);  // is_good
  PutInt(data, 15, page > 1 ? page : 0);  // pn: absent for the first page
  PutBytes(data, 39, common);  // common
  PutInt(data, 47, 6);  // sort_type: newest reply first

  std::string message;  // FrsPageReqIdl
  PutBytes(message, 1, data);
  return message;
}

FetchRequest ClientListRequest(const Text& forumName, int page) {
  std::string body;
  body += kBoundaryLine;
  body += "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n\r\n";
  body += ClientListMessage(TextToUtf8(forumName), page);
  body += "\r\n";
  body += kBoundaryLine;
  body += "--\r\n";
  return FetchRequest{
      .address = ClientListAddress(),
      .postBytes = ByteSet(std::move(body)),
      .headers = "x_bd_data_type: protobuf\r\nContent-Type: multipart/form-data; boundary=-*_r1999",
      .rawBody = true,
  };
}

ClientListAnswer ReadClientListReply(std::string_view body) {
  ClientListAnswer answer;
  Reading reading;
  try {
    // The empty message is well formed, but an empty body is no answer.
    if (body.empty()) return answer;
    ReadReply(body, reading);
  } catch (const pz::exception&) {
    answer.kind = LooksLikePage(body) ? ClientListAnswer::Kind::kPage : ClientListAnswer::Kind::kUnreadable;
    return answer;
  }

  if (reading.errorNumber != 0) {
    answer.kind = ClientListAnswer::Kind::kServiceError;
    answer.errorNumber = reading.errorNumber;
    answer.errorMessage = FromUtf8(reading.errorMessage);
    return answer;
  }
  answer.kind = ClientListAnswer::Kind::kThreads;
  answer.threadCount = reading.threadCount;
  answer.ids = std::move(reading.ids);
  answer.times = reading.times;
  answer.page = reading.page;
  return answer;
}

}  // namespace idwatch
