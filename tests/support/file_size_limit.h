#pragma once
// Linux: lets no file of this process grow past a size while the object
// exists (RLIMIT_FSIZE): a write beyond it fails with EFBIG, as a write to a
// full disk fails, for root too. SIGXFSZ is ignored meanwhile.
#ifndef _WIN32

#include <sys/resource.h>

#include <csignal>

namespace idwatch {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace idwatch

#endif
