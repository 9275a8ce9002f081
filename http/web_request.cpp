#include "http/web_request.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/text_array.h"
#include "http/cookies.h"
#include "http/decode.h"
#include "http/url.h"
#include "textcut/text_between.h"

namespace idwatch {
namespace {

constexpr int kMaxFollowUps = 10;
constexpr std::size_t kMaxBody = 32u << 20;
constexpr std::uint32_t kPiece = 1024;
constexpr int kRawHeaderSpace = 5000;
// The charset marker counts in the body only when it begins within this many bytes.
constexpr std::size_t kCharsetWindow = 499;

const char kDefaultAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KORVI; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";
const char kCharsetMarker[] = "charset=utf-8";

// The variables one exchange works on: the caller's where given, otherwise
// the routine's own, which live through the whole chain of 301 follow-ups.
struct Variables {
  const Text& postText;
  Text& cookies;
  Text& returnedCookies;
  Text& headers;
  Text& returnedLocation;
  ByteSet& postBytes;
  const Text& proxy;
  Text& rawHeaders;
};

struct Exchange {
  int method = 0;
  bool noRedirect = false;
  bool cookieMode = false;
  bool viaProxyList = false;
  bool rawBody = false;
  bool acceptGzip = false;
};

struct Result {
  ByteSet body;
  bool moved = false;  // a 301 for the routine to follow
  WebRequestReport report;
  Text location;       // the value of this response's last location line
};

// Closes a handle of the layer once, at Close() or at the end of the scope;
// scopes end newest first, so handles close in that order on every path.
class HandleGuard {
 public:
  HandleGuard(Inet& inet, InetHandle handle) : inet_(inet), handle_(handle) {}
  ~HandleGuard() { Close(); }
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  InetHandle Get() const { return handle_; }
  void Close() {
    if (handle_) inet_.InternetCloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  Inet& inet_;
  InetHandle handle_;
};

// The body as it arrives, kept in blocks of a fixed size and joined once at
// the end: no block is ever copied to grow, and a large body is written into
// fresh memory once rather than into every size on the way up.
class BodyPieces {
 public:
  std::size_t Size() const { return size_; }

  void Append(std::string_view piece) {
    if (blocks_.empty() || blocks_.back().size() + piece.size() > kBlock) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock);
    }
    blocks_.back() += piece;
    size_ += piece.size();
  }

  std::string Whole() {
    if (blocks_.size() == 1) return std::move(blocks_.front());
    std::string whole;
    whole.reserve(size_);
    for (const std::string& block : blocks_) whole += block;
    return whole;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
};

Text UserAgent(const Text& headers) {
  if (FindText(headers, "User-Agent:", 1, true) == -1) return kDefaultAgent;
  Text agent = TrimBoth(TextBetween(headers, "User-Agent:", "\r\n"));
  return agent.IsEmpty() ? HeaderValue(headers) : agent;
}

// `gzip`: the layer decodes a gzip body for this request, so it may be asked for.
void AppendDefaultLines(Text& headers, const Text& address, const Text& cookies, bool gzip) {
  if (FindText(headers, "Referer:") == -1) {
    headers += (headers.IsEmpty() ? Text("Referer: ") : Text("\r\nReferer: ")) + address;
  }
  if (FindText(headers, "Accept:") == -1) headers += "\r\nAccept: */*";
  if (FindText(headers, "Accept-Language:") == -1) headers += "\r\nAccept-Language: zh-cn";
  if (FindText(headers, "Content-Type:") == -1) headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (gzip && FindText(headers, "Accept-Encoding:", 1, true) == -1) headers += "\r\nAccept-Encoding: gzip";
  if (!cookies.IsEmpty()) headers += "\r\nCookie: " + cookies;
}

// The charset test: the marker, ASCII case folded, beginning within the first
// 499 bytes of the body, or anywhere in the raw header block.
bool DeclaresUtf8(const ByteSet& body, const Text& rawHeaders) {
  std::string_view bytes = body.Bytes();
  const std::size_t length = std::strlen(kCharsetMarker);
  const std::size_t starts = std::min(kCharsetWindow, bytes.size() < length ? 0 : bytes.size() - length + 1);
  for (std::size_t at = 0; at < starts; ++at) {
    if (ascii::EqualsFolded(bytes.substr(at, length), kCharsetMarker)) return true;
  }
  return FindText(rawHeaders, kCharsetMarker, 1, true) != -1;
}

// The body length a response's header block promises, for a body the layer
// hands up as it was sent: one Content-Length line, or several that agree,
// and no Transfer-Encoding line; nothing for a response that has no body
// (1xx, 204, 304), for a body the layer decodes (`decoded`, with a
// Content-Encoding line: the length counts the coded bytes), or for a value
// that is not a plain number.
std::optional<std::uint64_t> PromisedLength(std::string_view block, int status, bool decoded) {
  if (status < 200 || status == 204 || status == 304) return std::nullopt;
  std::optional<std::uint64_t> length;
  std::size_t at = block.find("\r\n");
  while (at != std::string_view::npos && at + 2 < block.size()) {
    const std::size_t start = at + 2;
    at = block.find("\r\n", start);
    std::string_view line = block.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    if (ascii::EqualsFolded(name, "transfer-encoding")) return std::nullopt;
    if (decoded && ascii::EqualsFolded(name, "content-encoding")) return std::nullopt;
    if (!ascii::EqualsFolded(name, "content-length")) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty() || value.size() > 18) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (length && *length != number) return std::nullopt;
    length = number;
  }
  return length;
}

// Steps of one exchange: open, send, read, query, close, then read the
// header block. The caller decides about a 301 follow-up.
Result RunExchange(Inet& inet, const Text& address, const Exchange& exchange, Variables& v) {
  Result result;
  result.report.reason = NoResponseReason::kOther;  // until a response shows
  const Text verb = exchange.method == 1 ? "POST" : "GET";
  const Text agent = UserAgent(v.headers);

  HandleGuard session(inet, exchange.viaProxyList
                                ? inet.InternetOpenA(agent.CStr(), INTERNET_OPEN_TYPE_PROXY,
                                                     ("http=" + v.proxy).CStr(), "", 0)
                                : inet.InternetOpenA(agent.CStr(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session) return result;
  const RequestParts to = PartsOfRequest(address);
  HandleGuard connection(inet, inet.InternetConnectA(session.Get(), to.host.CStr(), to.port, nullptr, nullptr,
                                                     INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return result;

  std::uint32_t flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;
  if (exchange.cookieMode) flags |= INTERNET_FLAG_NO_COOKIES;
  if (exchange.noRedirect) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  flags |= to.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  HandleGuard request(inet, inet.HttpOpenRequestA(connection.Get(), verb.CStr(), to.object.CStr(),
                                                  "HTTP/1.1", nullptr, nullptr, flags, 0));
  if (!request) return result;

  // Gzip is asked for only when the layer has agreed to decode it: a body
  // the layer hands up still compressed would reach the caller as garbage.
  bool gzip = false;
  if (exchange.acceptGzip) {
    std::int32_t on = 1;
    gzip = inet.InternetSetOptionA(request.Get(), INTERNET_OPTION_HTTP_DECODING, &on, sizeof on);
  }
  AppendDefaultLines(v.headers, address, v.cookies, gzip);
  const auto headersLength = static_cast<std::uint32_t>(TextLength(v.headers));
  bool sent = false;
  if (exchange.method == 0) {
    sent = inet.HttpSendRequestA(request.Get(), v.headers.CStr(), headersLength, nullptr, 0);
  } else {
    if (v.postBytes.IsEmpty()) v.postBytes = TextToBytes(v.postText);
    sent = inet.HttpSendRequestA(request.Get(), v.headers.CStr(), headersLength, v.postBytes.Data(),
                                 static_cast<std::uint32_t>(BytesLength(v.postBytes)));
  }
  if (!sent) result.report.layerError = inet.LastError();

  // The limit counts the bytes the layer hands up, which are the decoded
  // ones when it decodes: a small body that inflates past it is cut off here.
  BodyPieces body;
  bool oversized = false;
  bool broke = false;
  for (;;) {
    char piece[kPiece] = {};
    std::uint32_t read = 0;
    if (!inet.InternetReadFile(request.Get(), piece, kPiece, &read)) {
      if (sent) result.report.layerError = inet.LastError();
      broke = sent;
      break;
    }
    if (read == 0) break;
    read = std::min(read, kPiece);  // a layer that claims more than it was given room for
    if (body.Size() + read > kMaxBody) {
      oversized = true;
      break;
    }
    body.Append(std::string_view(piece, read));
  }

  std::string space(kRawHeaderSpace, ' ');
  std::uint32_t spaceLength = kRawHeaderSpace;
  const bool headersGiven =
      inet.HttpQueryInfoA(request.Get(), HTTP_QUERY_RAW_HEADERS_CRLF, space.data(), &spaceLength, nullptr);
  v.rawHeaders = Text(std::move(space));  // up to the NUL the layer wrote, if any
  int status = headersGiven ? ResponseStatus(v.rawHeaders) : -1;
  // A redirect the layer set out to follow and could not (the next server
  // cannot be reached, or its certificate is not trusted): some layers keep
  // the redirect's own header block and fail the read. There is no final
  // response then.
  if (status >= 300 && status <= 399 && !exchange.noRedirect && result.report.layerError != 0 &&
      FindText(v.rawHeaders, "\r\nLocation:", 1, true) != -1) {
    status = -1;
  }
  // A reply without any status line is taken by some layers for HTTP/0.9 and
  // given this made-up block, with no header line at all.
  if (v.rawHeaders == Text("HTTP/1.0 200 OK\r\n\r\n")) status = -1;
  result.report.responded = status != -1;
  result.report.status = status == -1 ? 0 : status;
  result.report.reason = result.report.responded ? NoResponseReason::kNone
                                                 : ReasonForLayerError(result.report.layerError);
  result.report.tooLarge = result.report.responded && oversized;
  // A body that ends before the length its header block promised was cut
  // off too, even where the layer took the closed connection for the end
  // (WinInet does, after a reset).
  if (result.report.responded && !broke && !oversized) {
    const std::optional<std::uint64_t> promised = PromisedLength(v.rawHeaders.Bytes(), status, gzip);
    broke = promised && body.Size() < *promised;
  }
  result.report.cutShort = result.report.responded && broke;

  request.Close();
  connection.Close();
  session.Close();

  v.returnedCookies = Text();
  for (const Text& line : SplitText(v.rawHeaders, "\r\n")) {
    if (FindText(line, "Location:") != -1) {
      v.returnedLocation = HeaderValue(line);
      result.location = v.returnedLocation;
    }
    if (FindText(line, "Set-Cookie") != -1) v.returnedCookies += TrimBoth(TextBetween(line, "Set-Cookie:", ";")) + "; ";
  }
  if (exchange.cookieMode) MergeCookies(v.cookies, v.returnedCookies);
  if (v.returnedLocation.IsEmpty()) v.returnedLocation = v.rawHeaders;

  if (oversized) return result;
  if (TextBetween(v.rawHeaders, "HTTP/1.1 ", " Moved") == "301") {
    result.moved = true;
    return result;
  }
  result.body = ByteSet(body.Whole());
  if (!exchange.rawBody && DeclaresUtf8(result.body, v.rawHeaders)) result.body = Utf8ToAnsi(result.body);
  return result;
}

}  // namespace

int ResponseStatus(const Text& rawHeaders) {
  std::string_view line = rawHeaders.Bytes();
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (line.substr(0, 5) != "HTTP/") return -1;
  std::size_t at = 5;
  std::size_t digits = 0;
  bool dot = false;
  for (; at < line.size() && (digit(line[at]) || (line[at] == '.' && !dot)); ++at) {
    if (line[at] == '.') {
      dot = true;
    } else {
      ++digits;
    }
  }
  if (digits == 0 || digits > 4 || at == 5 || line[at - 1] == '.') return -1;
  const std::size_t spaces = at;
  while (at < line.size() && line[at] == ' ') ++at;
  if (at == spaces || at + 3 > line.size()) return -1;
  if (!digit(line[at]) || !digit(line[at + 1]) || !digit(line[at + 2])) return -1;
  if (at + 3 < line.size() && line[at + 3] != ' ' && line[at + 3] != '\r' && line[at + 3] != '\n') return -1;
  return (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
}

NoResponseReason ReasonForLayerError(std::uint32_t code) {
  switch (code) {
    case ERROR_INTERNET_CANNOT_CONNECT:
      return NoResponseReason::kRefused;
    case ERROR_INTERNET_TIMEOUT:
      return NoResponseReason::kTimedOut;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return NoResponseReason::kNameNotResolved;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
      return NoResponseReason::kCertificate;
    default:
      return NoResponseReason::kOther;
  }
}

Text HeaderValue(const Text& line) {
  int colon = FindText(line, ":");
  return colon == -1 ? Text() : TrimBoth(TextRight(line, TextLength(line) - colon));
}

ByteSet WebRequest(const Text& address, const WebRequestOptions& options) {
  Inet& inet = options.inet ? *options.inet : PlatformInet();
  Text ownPostText, ownCookies, ownReturnedCookies, ownHeaders, ownLocation, ownProxy, ownRawHeaders;
  ByteSet ownPostBytes;
  Variables v{
      options.postText ? *options.postText : ownPostText,
      options.cookies ? *options.cookies : ownCookies,
      options.returnedCookies ? *options.returnedCookies : ownReturnedCookies,
      options.headers ? *options.headers : ownHeaders,
      options.returnedLocation ? *options.returnedLocation : ownLocation,
      options.postBytes ? *options.postBytes : ownPostBytes,
      options.proxy ? *options.proxy : ownProxy,
      options.rawHeaders ? *options.rawHeaders : ownRawHeaders,
  };
  Exchange exchange{.method = options.method,
                    .noRedirect = options.noRedirect,
                    .cookieMode = options.cookies != nullptr,
                    .viaProxyList = options.proxy != nullptr,
                    .rawBody = options.rawBody,
                    .acceptGzip = options.acceptGzip};

  Text current = address;
  for (int followUps = 0;; ++followUps) {
    Result result = RunExchange(inet, current, exchange, v);
    if (options.report) *options.report = result.report;
    if (!result.moved) return std::move(result.body);
    if (followUps == kMaxFollowUps) return ByteSet();
    // Only this response's own location line leads on: without one (the
    // variable then holds the raw header block, or what the caller put in
    // it), or with one that cannot be followed, there is no address to
    // follow and the call ends with nothing.
    Text next = FollowUpAddress(result.location, current);
    if (next.IsEmpty()) return ByteSet();
    // A follow-up gets every parameter as given: cookie mode, and the proxy
    // list even when it is "http=" alone.
    current = std::move(next);
    v.returnedLocation = Text();
    exchange.cookieMode = true;
    exchange.viaProxyList = true;
  }
}

}  // namespace idwatch
