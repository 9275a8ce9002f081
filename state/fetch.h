#pragma once
// Fetch: how a cycle asks a source, and what it learns about the answer.
//
//   state.fetch = [](const FetchRequest& request, FetchReply& reply) { ...; return body; };
//   state.fetch = [](const Text& address, FetchReply& reply) { ...; return body; };  // GETs alone
//   state.fetch = [](const Text& address) { return body; };   // the body alone
//
// A fetch that takes only an address sees the request's address and nothing
// else of it. A fetch that tells only the body is taken at its word: a body
// counts as a response with status 200, the empty body as no response
// (reason kOther).

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

#include "base/byte_set.h"
#include "base/text.h"

namespace idwatch {

// Why a fetch got no response, as far as it can tell.
enum class FetchFailure {
  kNone,             // there was a response
  kOther,            // no response, for a reason nobody told (or a reply that was not HTTP)
  kRefused,          // the connection could not be made
  kTimedOut,
  kNameNotResolved,
  kCertificate,      // the server's certificate is not trusted or does not fit
};

// What a cycle asks for: a GET of a page, or a POST of bytes.
struct FetchRequest {
  Text address;
  ByteSet postBytes;  // sent with POST when not empty; a GET otherwise
  Text headers;       // further header lines, CR LF between them, none at the end
  // The body is wanted as the bytes received, for a reply that is not text:
  // no charset test and no conversion. Such a request also accepts gzip
  // (which the layer decodes) and neither sends nor keeps cookies.
  bool rawBody = false;
};

// What the final response of a fetch was.
struct FetchReply {
  bool responded = false;  // an HTTP response arrived
  int status = 0;          // its status code, when responded
  Text rawHeaders;         // its status line and header lines, when responded
  FetchFailure failure = FetchFailure::kOther;  // kNone when responded
  // With a response: its body broke off (a reset, a time-out) before its
  // end. The body returned is what arrived before that.
  bool cutShort = false;
  // With a response: its body (decoded, when it came compressed) passed the
  // limit of what is read; the body returned is empty.
  bool tooLarge = false;
};

// Sends a request: the body, already decoded to code page 936 when a page
// declares UTF-8 (unless the request wants it raw); the empty byte set on any
// failure. Called on worker threads, several at a time; must not throw.
class Fetch {
 public:
  using Full = std::function<ByteSet(const FetchRequest& request, FetchReply& reply)>;

  Fetch() = default;
  Fetch(std::nullptr_t) {}

  template <typename F>
    requires std::is_invocable_r_v<ByteSet, F&, const FetchRequest&, FetchReply&>
  Fetch(F fetch) : full_(std::move(fetch)) {}

  template <typename F>
    requires(!std::is_invocable_r_v<ByteSet, F&, const FetchRequest&, FetchReply&> &&
             std::is_invocable_r_v<ByteSet, F&, const Text&, FetchReply&>)
  Fetch(F fetch)
      : full_([byAddress = std::move(fetch)](const FetchRequest& request, FetchReply& reply) mutable {
          return byAddress(request.address, reply);
        }) {}

  template <typename F>
    requires(!std::is_invocable_r_v<ByteSet, F&, const FetchRequest&, FetchReply&> &&
             !std::is_invocable_r_v<ByteSet, F&, const Text&, FetchReply&> &&
             std::is_invocable_r_v<ByteSet, F&, const Text&> && !std::same_as<std::decay_t<F>, Fetch>)
  Fetch(F fetch)
      : full_([body = std::move(fetch)](const FetchRequest& request, FetchReply& reply) mutable {
          ByteSet page = body(request.address);
          reply = FetchReply{};
          if (!page.IsEmpty()) reply = FetchReply{.responded = true, .status = 200, .failure = FetchFailure::kNone};
          return page;
        }) {}

  explicit operator bool() const { return static_cast<bool>(full_); }

  ByteSet operator()(const FetchRequest& request, FetchReply& reply) const {
    reply = FetchReply{};
    return full_ ? full_(request, reply) : ByteSet();
  }
  // A GET of `address`.
  ByteSet operator()(const Text& address, FetchReply& reply) const {
    return (*this)(FetchRequest{.address = address}, reply);
  }
  ByteSet operator()(const Text& address) const {
    FetchReply ignored;
    return (*this)(address, ignored);
  }

 private:
  Full full_;
};

}  // namespace idwatch
