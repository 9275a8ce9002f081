#include "fuzz/reference.h"

#include <algorithm>

namespace idwatch::reference {
namespace {

unsigned char At(const Bytes& text, std::size_t i) { return static_cast<unsigned char>(text[i]); }
bool High(unsigned char byte) { return byte >= 0x80; }
unsigned char Fold(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte; }

bool SameAt(const Bytes& text, std::size_t at, const Bytes& sought, bool fold) {
  if (text.size() - at < sought.size()) return false;
  for (std::size_t i = 0; i < sought.size(); ++i) {
    unsigned char a = At(text, at + i), b = At(sought, i);
    if (fold ? Fold(a) != Fold(b) : a != b) return false;
  }
  return true;
}

bool IsSpaceAt(const Bytes& text, std::size_t at) {
  if (At(text, at) == 0x20) return true;
  return at + 1 < text.size() && At(text, at) == 0xA1 && At(text, at + 1) == 0xA1;
}

const Bytes kQuoteMarker = "#\xD2\xFD\xBA\xC5";  // "#引号" in code page 936

}  // namespace

int Find(const Bytes& text, const Bytes& sought, int start, bool fold) {
  const long long length = static_cast<long long>(text.size());
  long long offset = static_cast<long long>(start) - 1;
  if (offset < 0) offset = 0;
  if (offset >= length) return -1;
  if (sought.empty()) return 1;
  std::size_t at = static_cast<std::size_t>(offset);
  while (text.size() - at >= sought.size()) {
    if (SameAt(text, at, sought, fold)) return static_cast<int>(at) + 1;
    if (High(At(text, at))) {
      if (at + 1 == text.size()) return -1;  // a lone byte
      at += 2;
    } else {
      at += 1;
    }
    if (at > text.size()) return -1;
  }
  return -1;
}

int FindReverse(const Bytes& text, const Bytes& sought, bool fold) {
  if (sought.empty()) return text.empty() ? -1 : 1;
  int last = -1;
  std::size_t at = 0;
  while (at < text.size() && text.size() - at >= sought.size()) {
    if (SameAt(text, at, sought, fold)) last = static_cast<int>(at) + 1;
    if (High(At(text, at))) {
      if (at + 1 == text.size()) break;
      at += 2;
    } else {
      at += 1;
    }
  }
  return last;
}

Bytes Left(const Bytes& text, int count) {
  if (count < 1) return {};
  return text.substr(0, std::min<std::size_t>(static_cast<std::size_t>(count), text.size()));
}

Bytes Right(const Bytes& text, int count) {
  if (count < 1) return {};
  if (static_cast<std::size_t>(count) >= text.size()) return text;
  return text.substr(text.size() - static_cast<std::size_t>(count));
}

Bytes Mid(const Bytes& text, int start, int count) {
  if (start < 1 || static_cast<std::size_t>(start) > text.size() || count < 1) return {};
  return text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count));
}

Bytes Lower(const Bytes& text) {
  Bytes out = text;
  for (std::size_t at = 0; at < out.size();) {
    unsigned char byte = At(out, at);
    if (High(byte)) {
      if (at + 1 == out.size()) break;
      at += 2;
    } else {
      out[at] = static_cast<char>(Fold(byte));
      at += 1;
    }
  }
  return out;
}

Bytes TrimBoth(const Bytes& text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsSpaceAt(text, begin)) begin += At(text, begin) == 0x20 ? 1 : 2;
  const Bytes rest = text.substr(begin);
  long long runStart = -1;
  std::size_t at = 0;
  while (at < rest.size()) {
    const unsigned char byte = At(rest, at);
    if (High(byte) && at + 1 == rest.size()) return rest.substr(0, at);  // a lone byte: dropped
    const bool space = IsSpaceAt(rest, at);
    if (space && runStart < 0) runStart = static_cast<long long>(at);
    if (!space) runStart = -1;
    at += High(byte) ? 2 : 1;
  }
  return runStart >= 0 ? rest.substr(0, static_cast<std::size_t>(runStart)) : rest;
}

Bytes RemoveAllSpaces(const Bytes& text) {
  Bytes out;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = At(text, at);
    if (High(byte) && at + 1 == text.size()) break;
    const std::size_t length = High(byte) ? 2 : 1;
    if (!IsSpaceAt(text, at)) out += text.substr(at, length);
    at += length;
  }
  return out;
}

Bytes Replace(const Bytes& text, const Bytes& sought, const Bytes& replacement, int start, int count,
              bool matchCase) {
  long long offset = static_cast<long long>(start) - 1;
  if (offset < 0) offset = 0;
  if (text.empty() || sought.empty() || offset >= static_cast<long long>(text.size()) || count == 0) return text;
  Bytes out = text.substr(0, static_cast<std::size_t>(offset));
  std::size_t at = static_cast<std::size_t>(offset);
  long long left = count < 0 ? -1 : count;
  while (text.size() - at >= sought.size()) {
    if (SameAt(text, at, sought, !matchCase)) {
      out += replacement;
      at += sought.size();
      if (left > 0 && --left == 0) break;
      continue;
    }
    const unsigned char byte = At(text, at);
    if (High(byte)) {
      if (at + 1 == text.size()) {
        at = text.size();  // a lone byte ends the scan and is dropped
        break;
      }
      out += text.substr(at, 2);
      at += 2;
    } else {
      out += text[at];
      at += 1;
    }
    if (at >= text.size()) break;
  }
  if (at < text.size()) out += text.substr(at);
  return out;
}

std::vector<Bytes> Split(const Bytes& text, const Bytes& separator, int maximum) {
  std::vector<Bytes> pieces;
  if (maximum < 0) maximum = 0;
  if (text.empty() || maximum == 0) return pieces;
  if (separator.empty()) return {text};
  std::size_t at = 0, piece = 0;
  while (at < text.size()) {
    if (SameAt(text, at, separator, false)) {
      pieces.push_back(text.substr(piece, at - piece));
      at += separator.size();
      piece = at;
      if (static_cast<long long>(pieces.size()) == maximum) return pieces;
      continue;
    }
    const unsigned char byte = At(text, at);
    if (High(byte)) {
      if (at + 1 == text.size()) break;
      at += 2;
    } else {
      at += 1;
    }
  }
  if (piece < text.size()) pieces.push_back(text.substr(piece));
  return pieces;
}

std::int32_t ToInteger(const Bytes& text) {
  Bytes plain;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = At(text, at);
    if (!High(byte) || at + 1 == text.size()) {
      plain += text[at];
      at += 1;
      continue;
    }
    const unsigned char second = At(text, at + 1);
    if (byte == 0xA3 && second >= 0xA1 && second <= 0xFE) {
      plain += static_cast<char>(second - 0x80);
    } else if (byte == 0xA1 && second == 0xA1) {
      plain += ' ';
    } else if (byte == 0xA1 && second == 0xAB) {
      plain += '~';
    } else if (byte == 0xA1 && (second == 0xEE || second == 0xEF)) {
      plain += '*';
    } else {
      plain += text.substr(at, 2);
    }
    at += 2;
  }
  std::size_t at = 0;
  while (at < plain.size() && (plain[at] == ' ' || (plain[at] >= 0x09 && plain[at] <= 0x0D))) ++at;
  bool negative = false;
  if (at < plain.size() && (plain[at] == '+' || plain[at] == '-')) negative = plain[at++] == '-';
  std::uint32_t value = 0;
  while (at < plain.size() && plain[at] >= '0' && plain[at] <= '9') value = value * 10u + (plain[at++] - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

Bytes Between(const Bytes& text, const Bytes& left, const Bytes& right, int start, bool caseSensitive) {
  const Bytes l = Replace(left, kQuoteMarker, "\"", 1, -1, true);
  const Bytes r = Replace(right, kQuoteMarker, "\"", 1, -1, true);
  const int a = Find(text, l, start, !caseSensitive);
  if (a == -1) return {};
  const long long d = static_cast<long long>(a) + static_cast<long long>(l.size());
  if (d > 0x7FFFFFFF) return {};
  const int e = Find(text, r, static_cast<int>(d), !caseSensitive);
  if (e == -1) return {};
  return Mid(text, static_cast<int>(d), static_cast<int>(e - d));
}

int BetweenAll(const Bytes& text, const Bytes& left, const Bytes& right, std::vector<Bytes>& pieces,
               const AllOptions& options) {
  if (left.empty()) return 0;
  int start = options.start;
  bool appended = false;
  for (;;) {
    const int a = Find(text, left, start, !options.caseSensitive);
    if (a == -1) break;
    const int c = a + static_cast<int>(left.size());
    const int q = Find(text, right, c + 1, !options.caseSensitive);
    if (q == -1) break;
    const Bytes piece = TrimBoth(Mid(text, c, q - c));
    if (piece.empty()) break;
    if (options.maximumLength != 0 && static_cast<long long>(piece.size()) > options.maximumLength) break;
    Bytes element = options.prefix + piece + options.suffix;
    if (options.includeLeft) element = left + element;
    if (options.includeRight) element += right;
    pieces.push_back(element);
    appended = true;
    start = q;
  }
  return appended ? static_cast<int>(pieces.size()) : 0;
}

Bytes UrlHost(const Bytes& address, bool domainOnly, bool keepPort) {
  Bytes s = Lower(address);
  if (Right(s, 1) != "/") s += "/";
  if (Left(s, 8) == "https://") {
    s = Between(s, "https://", "/", 0, false);
  } else {
    if (Find(s, "http://", 1, false) == -1) s = "http://" + s;
    s = Between(s, "http://", "/", 0, false);
  }
  if (domainOnly) {
    std::vector<Bytes> labels = Split(s, ".", 0x7FFFFFFF);
    if (labels.size() > 1) s = labels[labels.size() - 2] + "." + labels.back();
  }
  if (keepPort) return s;
  const int colon = Find(s, ":", 1, false);
  return colon == -1 ? s : Left(s, colon - 1);
}

int UrlPort(const Bytes& address) {
  const Bytes hostAndPort = UrlHost(address, false, true);
  if (Find(hostAndPort, ":", 1, false) != -1) {
    const int colon = FindReverse(hostAndPort, ":", false);
    return ToInteger(Right(hostAndPort, static_cast<int>(hostAndPort.size()) - colon));
  }
  return Left(Lower(address), 5) == "https" ? 443 : 80;
}

Bytes UrlPath(const Bytes& address) {
  const int host = Find(address, UrlHost(address, false, false), 1, true);
  const int slash = Find(address, "/", host, true);
  return slash > 0 ? Right(address, static_cast<int>(address.size()) - slash + 1) : Bytes("/");
}

bool IsSecure(const Bytes& address) { return Lower(Left(address, 5)) == "https"; }

Bytes NextAddress(const Bytes& location, const Bytes& address) {
  if (location.empty()) return {};
  for (unsigned char byte : location) {
    if (byte < 0x20 || byte == 0x7F) return {};
  }
  const Bytes scheme = IsSecure(address) ? "https://" : "http://";
  if (location.rfind("//", 0) == 0) return scheme.substr(0, scheme.size() - 2) + location;
  if (location[0] == '/') return scheme + UrlHost(address, false, true) + location;
  const Bytes lower = Lower(location);
  Bytes rest = location, next = location;
  if (lower.rfind("https://", 0) == 0) {
    rest = location.substr(8);
  } else if (lower.rfind("http://", 0) == 0) {
    rest = location.substr(7);
  } else if (IsSecure(address) && !IsSecure(location)) {
    next = scheme + location;
  }
  const std::size_t tail = rest.find_first_of("/?#");
  const bool ownPath = tail != Bytes::npos && rest.substr(tail) != "/";
  return ownPath ? next : next + UrlPath(address);
}

namespace {

Bytes CookieName(const Bytes& item) {
  const int equals = Find(item, "=", 1, false);
  return TrimBoth(equals == -1 ? item : Left(item, equals - 1));
}

}  // namespace

Bytes MergeCookies(Bytes& cookies, Bytes& newCookies) {
  cookies = RemoveAllSpaces(cookies);
  newCookies = RemoveAllSpaces(newCookies);
  std::vector<Bytes> old = Split(cookies, ";", 0x7FFFFFFF);
  std::vector<Bytes> items = Split(newCookies, ";", 0x7FFFFFFF);
  for (const Bytes& item : old) {
    const Bytes name = CookieName(item);
    bool named = false;
    for (const Bytes& present : items) named = named || CookieName(present) == name;
    if (!named) items.push_back(item);
  }
  cookies.clear();
  for (const Bytes& item : items) {
    if (Right(item, 8) != "=deleted") cookies += item + "; ";
  }
  cookies = Left(cookies, static_cast<int>(cookies.size()) - 2);
  std::vector<Bytes> seen;
  Bytes joined;
  for (const Bytes& piece : Split(cookies, "; ", 0x7FFFFFFF)) {
    if (std::find(seen.begin(), seen.end(), piece) == seen.end()) {
      seen.push_back(piece);
      joined += piece + "; ";
    }
  }
  cookies = Left(joined, static_cast<int>(joined.size()) - 2);
  return cookies;
}

std::u16string Utf8ToUtf16(const Bytes& utf8) {
  std::u16string out;
  const std::size_t n = utf8.size();
  auto continuation = [](unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; };
  for (std::size_t i = 0; i < n;) {
    const unsigned char lead = At(utf8, i);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += u'\xFFFD';  // never a lead byte
      ++i;
      continue;
    }
    if (i + 1 >= n || !continuation(At(utf8, i + 1))) {
      out += u'\xFFFD';  // the lead alone
      ++i;
      continue;
    }
    const unsigned char second = At(utf8, i + 1);
    if (second < low || second > high) {
      out += u'\xFFFD';  // lead and a continuation outside its range: one broken sequence
      i += 2;
      continue;
    }
    value = (value << 6) | (second & 0x3F);
    std::size_t j = i + 2;
    int taken = 1;
    while (taken < more && j < n && continuation(At(utf8, j))) {
      value = (value << 6) | (At(utf8, j) & 0x3F);
      ++j;
      ++taken;
    }
    if (taken < more) {
      out += u'\xFFFD';  // cut short
      i = j;
      continue;
    }
    if (value >= 0x10000) {
      value -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (value >> 10));
      out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out += static_cast<char16_t>(value);
    }
    i = j;
  }
  return out;
}

Bytes Utf16ToUtf8(const std::u16string& utf16) {
  Bytes out;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t point = utf16[i];
    if (point >= 0xD800 && point <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      point = 0x10000 + ((point - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (point >= 0xD800 && point <= 0xDFFF) {
      point = 0xFFFD;
    }
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return out;
}

Bytes LastReplierId(const Bytes& item) {
  const Bytes fullWidthColon = "\xA3\xBA";  // "：" in code page 936
  if (Find(item, fullWidthColon, 1, false) != -1) return Between(item, fullWidthColon, "\"", 0, false);
  return TrimBoth(Between(item, ":", "\"", 0, false));
}

Bytes OneLineId(const Bytes& id) {
  Bytes line;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    line += (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F ? ' ' : c;
  }
  return line;
}

namespace {

// One field of a message: its number, its wire type and its value (a
// varint's number, or a length-delimited field's bytes).
struct Field {
  std::uint64_t number = 0;
  int type = 0;
  std::uint64_t value = 0;
  Bytes bytes;
};

// A varint: seven bits from each byte, lowest first, as long as a byte has
// its top bit set, ten bytes at most; bits past the 64th are dropped.
bool ReadVarint(const Bytes& bytes, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < 10; ++i) {
    if (at >= bytes.size()) return false;
    const std::uint64_t byte = At(bytes, at++);
    if (7 * i < 64) value |= (byte & 0x7F) << (7 * i);
    if (byte < 0x80) return true;
  }
  return false;
}

// Every field of a message, or false when it is not well formed: a key is a
// varint below 2^32 holding the field number (not 0, not 19000-19999) and the
// wire type (0 varint, 1 eight bytes, 2 a varint length and that many bytes,
// 5 four bytes; no other), and every field ends within the message.
bool Fields(const Bytes& message, std::vector<Field>& fields) {
  std::size_t at = 0;
  while (at < message.size()) {
    std::uint64_t key = 0;
    if (!ReadVarint(message, at, key) || key > 0xFFFFFFFFu) return false;
    Field field;
    field.number = key >> 3;
    field.type = static_cast<int>(key & 7);
    if (field.number == 0 || (field.number >= 19000 && field.number <= 19999)) return false;
    std::uint64_t length = 0;
    switch (field.type) {
      case 0:
        if (!ReadVarint(message, at, field.value)) return false;
        break;
      case 1:
      case 5:
        length = field.type == 1 ? 8 : 4;
        if (message.size() - at < length) return false;
        at += length;
        break;
      case 2:
        if (!ReadVarint(message, at, length) || length > message.size() - at) return false;
        field.bytes = message.substr(at, length);
        at += length;
        break;
      default:
        return false;
    }
    fields.push_back(field);
  }
  return true;
}

// An int32 field's value: the varint's low 32 bits, two's complement.
std::int32_t Int32(std::uint64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

ClientListReading ReadClientList(const Bytes& body) {
  using Kind = ClientListReading::Kind;
  ClientListReading reading;
  auto malformed = [&body] {
    ClientListReading page;
    std::size_t at = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < body.size() && Bytes(" \t\r\n\f\v").find(body[at]) != Bytes::npos) ++at;
    page.kind = at < body.size() && body[at] == '<' ? Kind::kPage : Kind::kUnreadable;
    return page;
  };
  if (body.empty()) return reading;

  std::vector<Field> reply;
  if (!Fields(body, reply)) return malformed();
  for (const Field& part : reply) {
    if (part.number == 1) {  // error
      std::vector<Field> error;
      if (part.type != 2 || !Fields(part.bytes, error)) return malformed();
      for (const Field& field : error) {
        if (field.number == 1) {
          if (field.type != 0) return malformed();
          reading.errorNumber = Int32(field.value);
        } else if (field.number == 2) {
          if (field.type != 2) return malformed();
          reading.errorMessage = field.bytes;
        }
      }
    } else if (part.number == 2) {  // data
      std::vector<Field> data;
      if (part.type != 2 || !Fields(part.bytes, data)) return malformed();
      for (const Field& listed : data) {
        if (listed.number == 4) {  // page
          std::vector<Field> page;
          if (listed.type != 2 || !Fields(listed.bytes, page)) return malformed();
          for (const Field& field : page) {
            if (field.number == 2 || field.number == 0 || field.number > 7) continue;
            if (field.type != 0) return malformed();
            reading.pageGiven[field.number] = true;
            reading.page[field.number] = Int32(field.value);
          }
          continue;
        }
        if (listed.number != 7) continue;
        std::vector<Field> thread;
        if (listed.type != 2 || !Fields(listed.bytes, thread)) return malformed();
        Bytes name, nameShow;
        ClientListReading::Thread times;
        for (const Field& replier : thread) {
          if (replier.number == 7 || replier.number == 9) {  // last_time_int, is_top
            if (replier.type != 0) return malformed();
            if (replier.number == 7) {
              times.timed = true;
              times.time = Int32(replier.value);
            } else {
              times.top = Int32(replier.value);
            }
            continue;
          }
          if (replier.number != 19) continue;
          std::vector<Field> user;
          if (replier.type != 2 || !Fields(replier.bytes, user)) return malformed();
          for (const Field& field : user) {
            if (field.number != 3 && field.number != 4) continue;
            if (field.type != 2) return malformed();
            (field.number == 3 ? name : nameShow) = field.bytes;
          }
        }
        ++reading.threadCount;
        reading.threads.push_back(times);
        auto usable = [](const Bytes& text) { return !text.empty() && text[0] != '\0'; };
        if (usable(name)) {
          reading.names.push_back(name);
        } else if (usable(nameShow)) {
          reading.names.push_back(nameShow);
        }
      }
    }
  }
  reading.kind = reading.errorNumber != 0 ? Kind::kServiceError : Kind::kThreads;
  return reading;
}

}  // namespace idwatch::reference
