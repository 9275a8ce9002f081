#pragma once
// WebRequest: one HTTP exchange, the program's only way onto the network.
//
//   ByteSet page = WebRequest(address);                    // a plain GET
//   WebRequest(address, {.method = 1, .postText = &form, .cookies = &jar, .rawHeaders = &raw});
//
// Every option may be left out. A left-out value is 0 or false; a left-out
// variable is one of the routine's own, empty at the start. Only two options
// act by being given at all: `cookies` (cookie mode: the layer's cookie store
// is not used, the caller's cookie text is sent and kept up to date) and
// `proxy` (a proxy session through the list "http=" + proxy instead of a
// direct one). The variables given are the caller's own and are written
// as described; they must not be shared with a call running at the same time.
//
// What a call does:
// - Verb POST for method 1, GET otherwise; any method but 0 sends a body:
//   `postBytes`, which is first filled from `postText` when it is empty.
// - User agent: the value of a "User-Agent:" line in `headers`, else the
//   default one. The default header lines (Referer: the address, Accept,
//   Accept-Language, Content-Type) are appended to the caller's `headers`
//   unless already there; then "Accept-Encoding: gzip" with `acceptGzip`,
//   unless there, when the layer agreed to decode (INTERNET_OPTION_HTTP_
//   DECODING) and only then; and a Cookie line whenever `cookies` is not
//   empty.
// - Request flags: always reload and need-file; no-cookies in cookie mode;
//   no-auto-redirect when `noRedirect`; secure for an address that begins
//   with "https" (any case). 0x80004010 for a plain http address.
// - The body is read in pieces of 1024 bytes, at most 32 MiB of it (decoded
//   bytes, when the layer decodes): a longer body ends the call with the
//   empty ByteSet. A read that fails ends the body: what arrived before it
//   is the body.
// - `rawHeaders` gets the raw header block (5000 spaces when the layer gave
//   none, or it did not fit into 5000 bytes with its NUL); `returnedLocation`
//   the value of the last line holding "Location:", else the raw header block
//   (unless it held something on entry); `returnedCookies` each Set-Cookie
//   value up to its first ";" followed by "; ". In cookie mode the returned
//   cookies are merged into `cookies` (MergeCookies).
// - A response whose status line reads "HTTP/1.1 301 Moved..." is followed by
//   the routine itself, even with `noRedirect`, at most 10 times in one call
//   (an 11th gives the empty ByteSet). The next address (FollowUpAddress,
//   http/url.h) is the location when
//   it has a path or query of its own; the old address's scheme and host
//   before a location that begins with "/" (the scheme alone before one that
//   begins with "//"); otherwise the location followed by the old path and
//   query. Where the location names no scheme, the follow-up is as secure as
//   the old request ("https://" for an address secure by its first five
//   letters). Only the 301's own location line leads on: a 301 without one,
//   or with one that is empty or holds a control byte (CR, LF, ...), ends the
//   call with the empty ByteSet and no follow-up. A follow-up runs in cookie
//   mode and through the proxy list "http=" + proxy (direct when no proxy
//   was given), with the same variables.
// - A body that declares "charset=utf-8" (ASCII case folded) within its first
//   499 bytes, or a raw header block that does anywhere, is converted from
//   UTF-8 to code page 936; with `rawBody` nothing is ever converted.
// - Every handle opened is closed, newest first, before the call returns or
//   follows a 301. Any failure of the layer gives the empty ByteSet; nothing
//   is thrown and nothing is shown.
//
// - `report`, when given, learns what the last exchange of the call ended
//   with (see WebRequestReport); it changes nothing else the call does.
//
// Any thread; calls on different threads are independent. `inet` chooses the
// HTTP layer (tests); nullptr means the platform's.

#include "base/byte_set.h"
#include "base/text.h"
#include "http/inet.h"

namespace idwatch {

// Why an exchange got no response, as far as the layer can tell.
enum class NoResponseReason {
  kNone,             // there was a response
  kOther,            // the layer failed and did not say why, or the reply was not HTTP
  kRefused,          // the connection could not be made
  kTimedOut,
  kNameNotResolved,
  kCertificate,      // the server's certificate is not trusted or does not fit
};

// What the last exchange of a call ended with.
struct WebRequestReport {
  // A response arrived whose raw header block begins with an HTTP status
  // line ("HTTP/1.1 403 Forbidden"); `status` is its code (403). Not for a
  // block the layer made up for a reply without a status line (WinInet's
  // "HTTP/1.0 200 OK" with no header lines), nor for a redirect the layer
  // could not follow.
  bool responded = false;
  int status = 0;
  // Without a response: why not. With one: kNone, even when reading its body
  // failed later (`layerError` then tells why).
  NoResponseReason reason = NoResponseReason::kNone;
  // The layer's error code (Inet::LastError) of the exchange's failed send or
  // read; 0 when none failed.
  std::uint32_t layerError = 0;
  // With a response: reading its body failed before the body's end (a reset,
  // a time-out), or the body ended short of the length its Content-Length
  // line promised (a layer may take a reset for the end: Wine's WinInet
  // does); the call returns what was read before that.
  bool cutShort = false;
  // With a response: its body passed the 32 MiB limit; the call returns the
  // empty ByteSet.
  bool tooLarge = false;
};

struct WebRequestOptions {
  int method = 0;
  const Text* postText = nullptr;
  Text* cookies = nullptr;
  Text* returnedCookies = nullptr;
  Text* headers = nullptr;
  Text* returnedLocation = nullptr;
  bool noRedirect = false;
  ByteSet* postBytes = nullptr;
  const Text* proxy = nullptr;
  Text* rawHeaders = nullptr;
  Inet* inet = nullptr;
  WebRequestReport* report = nullptr;
  // The body as the bytes received, for a reply that is not text: the
  // charset test is skipped and nothing is converted.
  bool rawBody = false;
  // Sends "Accept-Encoding: gzip" and has the layer decode a gzip body
  // (the 32 MiB limit counts the decoded bytes).
  bool acceptGzip = false;
};

ByteSet WebRequest(const Text& address, const WebRequestOptions& options = {});

// The text after the line's first ":", trimmed; the empty text without one.
Text HeaderValue(const Text& line);

// The status code of a raw header block's first line when that line is an
// HTTP status line: "HTTP/" and a version of digits and at most one dot, one
// or more spaces, three digits, then a space, CR, LF or the end. -1 for any
// other block (garbage, empty, an HTTP/0.9-style body).
int ResponseStatus(const Text& rawHeaders);

// The reason for a layer error code (Inet::LastError).
NoResponseReason ReasonForLayerError(std::uint32_t code);

}  // namespace idwatch
