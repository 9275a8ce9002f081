// The platform's HTTP layer decoding a gzip body that inflates far beyond the
// routine's limit, read as the routine reads it: what the layer holds on the
// heap between two reads must stay small however far the body inflates.
//
// The body is the file named by IDWATCH_BENCH_GZIP when that is set (any gzip
// bytes, such as a bomb made by a real compressor, which inflates some
// thousandfold), else 40 MiB of one byte in the tests' own gzip writer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/heap_usage.h"
#include "http/inet.h"
#include "tests/support/gzip_body.h"
#include "tests/support/raw_http_server.h"

namespace idwatch {
namespace {

std::string GzipBody() {
  if (const char* path = std::getenv("IDWATCH_BENCH_GZIP"); path && *path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return test::GzipRun('A', 40u << 20);
}

// Reads 33 MiB of the decoded body in pieces of 1024 bytes, as WebRequest
// does before it gives up, keeping none of it.
void BM_GzipBombThroughTheLayer(benchmark::State& state) {
  if (!kHeapUsageKnown) {
    state.SkipWithError("needs glibc's mallinfo2");
    return;
  }
  const std::string gzip = GzipBody();
  test::RawHttpServer server;
  server.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, gzip)});
  Inet& inet = PlatformInet();
  const std::size_t wanted = (32u << 20) + 1024;
  double peak = 0;
  double read = 0;
  for (auto _ : state) {
    InetHandle session = inet.InternetOpenA("bench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    InetHandle connection =
        inet.InternetConnectA(session, "127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    InetHandle request = inet.HttpOpenRequestA(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr,
                                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE, 0);
    std::int32_t on = 1;
    inet.InternetSetOptionA(request, INTERNET_OPTION_HTTP_DECODING, &on, sizeof on);
    const std::size_t before = HeapBytesInUse();
    std::size_t most = before;
    std::size_t total = 0;
    if (inet.HttpSendRequestA(request, "Accept-Encoding: gzip", kInetNulTerminated, nullptr, 0)) {
      char piece[1024];
      std::uint32_t got = 0;
      while (total < wanted && inet.InternetReadFile(request, piece, sizeof piece, &got) && got > 0) {
        total += got;
        most = std::max(most, HeapBytesInUse());
      }
    }
    for (InetHandle handle : {request, connection, session}) inet.InternetCloseHandle(handle);
    peak = static_cast<double>(most - before);
    read = static_cast<double>(total);
  }
  state.counters["gzip_bytes"] = static_cast<double>(gzip.size());
  state.counters["decoded_bytes_read"] = read;
  state.counters["layer_heap_peak"] = peak;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(read));
}
BENCHMARK(BM_GzipBombThroughTheLayer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace idwatch
