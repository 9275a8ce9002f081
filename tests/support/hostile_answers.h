#pragma once
// A server that rotates hostile answers between good thread-list pages, for
// the programs' end-to-end tests: cycle 1 gets a good page, cycle 2 the first
// hostile answer, cycle 3 the next good page, and so on.
//
// The hostile answers, in this order: an endless body; a promised gigabyte,
// then silence; a 301 that leads into a loop of 301s (at `loopServer`, which
// answers every request with a 301 to itself); a header block of 1 MiB;
// invalid UTF-8 with NUL bytes in a page that declares UTF-8; a reset in the
// middle of the header block.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "tests/support/thread_list_page.h"

namespace idwatch::test {

struct HostileRotation {
  std::vector<ScriptedReply> replies;  // one per cycle, good and hostile taking turns
  std::vector<std::string> goodIds;    // UTF-8, every ID the good pages carry, each once
};

inline HostileRotation HostileAnswers(RawHttpServer& loopServer) {
  loopServer.ScriptForever(
      {HttpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + loopServer.Address("/loop")}, "")});
  const std::vector<std::vector<std::string>> good = {
      {"alice", "bob"}, {"bob", "张三", "carol"}, {"dave", "alice"},
      {"erin", "张三", "frank"}, {"carol", "grace"}, {"heidi", "bob", "ivan"}};
  const std::string utf8 = "Content-Type: text/html; charset=utf-8";
  std::vector<ScriptedReply> hostile = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", ScriptedReply::Then::Endless},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n<html>", ScriptedReply::Then::Stall},
      {HttpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + loopServer.Address("/loop")}, "")},
      {HttpResponse("HTTP/1.1 200 OK", {"X-Filler: " + std::string(1 << 20, 'a'), utf8},
                    ThreadListPageUtf8({"header_block"}, ColonForm::Ascii))},
      {HttpResponse("HTTP/1.1 200 OK", {utf8},
                    std::string("<p>\xFF\xFE\xC0\x80\xED\xA0\x80 ", 11) + std::string(3, '\0') +
                        ThreadListPageUtf8({"bad\xFFutf8"}, ColonForm::Ascii) + std::string(1, '\0') + "\xE6\x9C")},
      {"HTTP/1.1 200 OK\r\nContent-Ty", ScriptedReply::Then::Reset},
  };
  HostileRotation rotation;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < good.size(); ++i) {
    rotation.replies.push_back({HttpResponse("HTTP/1.1 200 OK", {utf8}, ThreadListPageUtf8(good[i], ColonForm::Ascii))});
    rotation.replies.push_back(hostile[i]);
    for (const std::string& id : good[i]) {
      if (std::find(seen.begin(), seen.end(), id) == seen.end()) seen.push_back(id);
    }
  }
  rotation.goodIds = seen;
  return rotation;
}

}  // namespace idwatch::test
