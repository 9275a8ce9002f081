// The client thread list's reply reader on fuzzed bodies, against the plain
// reference reading of the wire rules (reference.h): the same kind, error
// number and message, thread count, IDs, unpinned threads' reply times and
// page fields. The names go through the same
// UTF-8 -> code page 936 conversion on both sides; that conversion has a
// target of its own (decode_fuzz).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "collector/client_list.h"
#include "fuzz/check.h"
#include "fuzz/reference.h"

using namespace idwatch;
namespace ref = idwatch::reference;
using fuzz::Cut;
using fuzz::S;
using fuzz::Same;

namespace {

// As a page's text: code page 936, up to a NUL.
std::string AsText(const std::string& utf8) { return Cut(Utf8ToCp936(utf8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const ClientListAnswer answer = ReadClientListReply(body);
  const ref::ClientListReading expected = ref::ReadClientList(body);

  Same("kind", static_cast<int>(answer.kind), static_cast<int>(expected.kind));
  const bool serviceError = expected.kind == ref::ClientListReading::Kind::kServiceError;
  const bool threads = expected.kind == ref::ClientListReading::Kind::kThreads;
  Same("error number", answer.errorNumber, serviceError ? expected.errorNumber : 0);
  Same("error message", S(answer.errorMessage), serviceError ? AsText(expected.errorMessage) : std::string());
  Same("thread count", answer.threadCount, threads ? expected.threadCount : 0);
  const std::size_t idCount = threads ? expected.names.size() : 0;
  Same("ID count", answer.ids.size(), idCount);
  for (std::size_t i = 0; i < idCount; ++i) Same("ID", S(answer.ids[i]), AsText(expected.names[i]));

  // The unpinned threads' times, gathered from the reference's per-thread reading.
  ClientListAnswer::Times times;
  if (threads) {
    for (const ref::ClientListReading::Thread& thread : expected.threads) {
      if (thread.top != 0) continue;
      ++times.unpinned;
      if (!thread.timed) continue;
      if (times.timed == 0 || thread.time < times.oldest) times.oldest = thread.time;
      if (times.timed == 0 || thread.time > times.newest) times.newest = thread.time;
      ++times.timed;
    }
  }
  Same("unpinned threads", answer.times.unpinned, times.unpinned);
  Same("timed threads", answer.times.timed, times.timed);
  if (times.timed > 0) {
    Same("oldest time", answer.times.oldest, times.oldest);
    Same("newest time", answer.times.newest, times.newest);
  }
  const std::optional<std::int32_t>* read[8] = {nullptr,
                                                &answer.page.pageSize,
                                                nullptr,
                                                &answer.page.currentPage,
                                                &answer.page.totalCount,
                                                &answer.page.totalPage,
                                                &answer.page.hasMore,
                                                &answer.page.hasPrev};
  for (int field = 1; field < 8; ++field) {
    if (read[field] == nullptr) continue;
    const bool given = threads && expected.pageGiven[field];
    Same("page field given", read[field]->has_value(), given);
    if (given) Same("page field", **read[field], expected.page[field]);
  }
  return 0;
}
