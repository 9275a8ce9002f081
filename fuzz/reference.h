#pragma once
// Plain reference versions of the text, marker, address, cookie and UTF-8
// rules, written from the rules themselves as slowly and directly as
// possible, so that a fuzz target can hold whatever implementation is in the
// tree against them. Nothing here shares code with the implementations but
// the byte containers. Positions are 1-based, -1 means "not found".

#include <cstdint>
#include <string>
#include <vector>

namespace idwatch::reference {

using Bytes = std::string;

// Text rules: a byte of 0x80 or more starts a two-byte character; one that is
// the last byte of the text is a lone byte. Spaces are 0x20 and A1 A1.
int Find(const Bytes& text, const Bytes& sought, int start, bool fold);
int FindReverse(const Bytes& text, const Bytes& sought, bool fold);
Bytes Left(const Bytes& text, int count);
Bytes Right(const Bytes& text, int count);
Bytes Mid(const Bytes& text, int start, int count);
Bytes Lower(const Bytes& text);
Bytes TrimBoth(const Bytes& text);
Bytes RemoveAllSpaces(const Bytes& text);
// count < 0: no limit. matchCase false folds ASCII letters.
Bytes Replace(const Bytes& text, const Bytes& sought, const Bytes& replacement, int start, int count,
              bool matchCase);
std::vector<Bytes> Split(const Bytes& text, const Bytes& separator, int maximum);
std::int32_t ToInteger(const Bytes& text);

// Text between markers.
Bytes Between(const Bytes& text, const Bytes& left, const Bytes& right, int start, bool caseSensitive);
struct AllOptions {
  bool caseSensitive = false;
  int maximumLength = 0;
  Bytes prefix, suffix;
  bool includeLeft = false, includeRight = false;
  int start = 0;
};
int BetweenAll(const Bytes& text, const Bytes& left, const Bytes& right, std::vector<Bytes>& pieces,
               const AllOptions& options);

// Addresses.
Bytes UrlHost(const Bytes& address, bool domainOnly, bool keepPort);
int UrlPort(const Bytes& address);
Bytes UrlPath(const Bytes& address);
bool IsSecure(const Bytes& address);
// Where a 301 with this location leads from `address`; empty when the
// location is unusable (empty, or holding a control byte) and the call ends.
Bytes NextAddress(const Bytes& location, const Bytes& address);

// Cookies: the merge, changing both texts as the routine does.
Bytes MergeCookies(Bytes& cookies, Bytes& newCookies);

// UTF-8 to UTF-16, a byte at a time, by the documented rule for broken
// sequences (one U+FFFD for each; a lead byte with a continuation byte
// outside its range is one broken sequence; a sequence cut short never takes
// the bytes after it).
std::u16string Utf8ToUtf16(const Bytes& utf8);
// The UTF-8 of UTF-16 units: a surrogate pair is one character, a lone
// surrogate U+FFFD.
Bytes Utf16ToUtf8(const std::u16string& utf16);

// The ID inside one last-replier item, by the collection cycle's rule.
Bytes LastReplierId(const Bytes& item);

// An ID as the list keeps it: every byte 01-1F and 7F made a space.
Bytes OneLineId(const Bytes& id);

// The client thread list's reply, read by the wire rules of protocol buffers
// as collector/client_list.h states them, into a plain list of fields per
// message.
struct ClientListReading {
  enum class Kind { kThreads, kServiceError, kPage, kUnreadable };
  Kind kind = Kind::kUnreadable;
  std::int32_t errorNumber = 0;
  Bytes errorMessage;  // UTF-8, as sent
  int threadCount = 0;
  // Each thread's last replier, UTF-8 as sent: the name, else the display
  // name, where one is neither empty nor begins with NUL.
  std::vector<Bytes> names;
  // Each thread's last_time_int (7) and is_top (9), in order: the last
  // value given of each, as a varint's low 32 bits.
  struct Thread {
    bool timed = false;
    std::int32_t time = 0;
    std::int32_t top = 0;
  };
  std::vector<Thread> threads;
  // data.page's fields by their numbers (1 page_size, 3 current_page,
  // 4 total_count, 5 total_page, 6 has_more, 7 has_prev): whether given,
  // and the last value given, as for the threads.
  bool pageGiven[8] = {};
  std::int32_t page[8] = {};
};
ClientListReading ReadClientList(const Bytes& body);

}  // namespace idwatch::reference
