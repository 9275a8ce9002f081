#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/handlers.h"
#include "http/web_request.h"

namespace idwatch {
namespace {

FetchFailure FailureOf(NoResponseReason reason) {
  switch (reason) {
    case NoResponseReason::kRefused:
      return FetchFailure::kRefused;
    case NoResponseReason::kTimedOut:
      return FetchFailure::kTimedOut;
    case NoResponseReason::kNameNotResolved:
      return FetchFailure::kNameNotResolved;
    case NoResponseReason::kCertificate:
      return FetchFailure::kCertificate;
    default:
      return FetchFailure::kOther;
  }
}

}  // namespace

std::shared_ptr<SharedState> StartUp() {
  auto state = std::make_shared<SharedState>();
  state->fetch = [](const FetchRequest& request, FetchReply& reply) {
    // A page's GET (no bytes, no lines, not raw) is the routine's plain call,
    // every option as if left out. The routine appends its default lines to
    // `headers` and may fill `postBytes`, so it gets copies.
    Text headers = request.headers;
    ByteSet postBytes = request.postBytes;
    // A raw request runs in cookie mode with a cookie text of its own that
    // starts empty: no Cookie line, nothing taken from or kept in the layer's
    // store, whatever the page's responses set there.
    Text noCookies;
    Text rawHeaders;
    WebRequestReport report;
    ByteSet body = WebRequest(request.address, {.method = postBytes.IsEmpty() ? 0 : 1,
                                                .cookies = request.rawBody ? &noCookies : nullptr,
                                                .headers = &headers,
                                                .postBytes = &postBytes,
                                                .rawHeaders = &rawHeaders,
                                                .report = &report,
                                                .rawBody = request.rawBody,
                                                .acceptGzip = request.rawBody});
    reply.responded = report.responded;
    reply.status = report.status;
    reply.failure = report.responded ? FetchFailure::kNone : FailureOf(report.reason);
    reply.cutShort = report.cutShort;
    reply.tooLarge = report.tooLarge;
    if (report.responded) reply.rawHeaders = std::move(rawHeaders);
    return body;
  };
  return state;
}

void EndProgram(MainWindow& window, int exitCode) {
  OnExit(window);
  std::fflush(nullptr);
  // Not exit(): that would run static destructors while workers may still
  // be using what they destroy.
#ifdef _WIN32
  // Not ExitProcess either (which _Exit calls): it still tells every DLL that
  // the process detaches, and a worker killed in the middle of a fetch may
  // hold a lock that WinInet's detach code waits for, hanging the exit.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
#endif
  std::_Exit(exitCode);
}

}  // namespace idwatch
