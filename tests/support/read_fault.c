/* A library for LD_PRELOAD that makes reading a recovery file fail part-way,
 * as a bad sector or a dropped network share makes it fail, for the
 * end-to-end tests of both programs (the Windows one under Wine, whose
 * ReadFile comes down to these calls).
 *
 * A read of a regular file whose name begins with "idwatch-recovery-" fails
 * with EIO once its position reaches the byte count written in a file named
 * "idwatch-read-fault" in the same directory; a read that would cross that
 * point stops at it. Without that file every read goes through unchanged, so
 * a test may preload the library into every start and decide per start.
 * Wraps read, pread, pread64 and __read_chk. Linux only; built for the host. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*ReadCall)(int, void*, size_t);
typedef ssize_t (*PreadCall)(int, void*, size_t, off_t);

static ReadCall RealRead(void) {
  static ReadCall real;
  if (real == NULL) real = (ReadCall)dlsym(RTLD_NEXT, "read");
  return real;
}

static PreadCall RealPread(const char* name) {
  return (PreadCall)dlsym(RTLD_NEXT, name);
}

/* The position from which reads of `descriptor` fail, or -1 when they do
 * not: not a recovery file, or no count beside it. */
static long long FailingFrom(int descriptor) {
  static const char kPrefix[] = "idwatch-recovery-";
  static const char kControl[] = "idwatch-read-fault";
  struct stat about;
  if (fstat(descriptor, &about) != 0 || !S_ISREG(about.st_mode)) return -1;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return -1;
  path[length] = '\0';
  char* const slash = strrchr(path, '/');
  if (slash == NULL || strncmp(slash + 1, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  if ((size_t)(slash + 1 - path) + sizeof kControl > sizeof path) return -1;
  memcpy(slash + 1, kControl, sizeof kControl);
  const int control = open(path, O_RDONLY | O_CLOEXEC);
  if (control < 0) return -1;
  char count[32] = {0};
  const ssize_t got = RealRead()(control, count, sizeof count - 1);
  close(control);
  return got > 0 ? atoll(count) : -1;
}

/* Cuts `*size` so that the read ends where failing begins; false when the
 * read is to fail. `position` < 0: the descriptor's own. Leaves errno as it
 * was, so that a read that goes through sets it as ever. */
static int MayRead(int descriptor, off_t position, size_t* size) {
  const int saved = errno;
  const long long from = FailingFrom(descriptor);
  if (from >= 0 && position < 0) position = lseek(descriptor, 0, SEEK_CUR);
  errno = saved;
  if (from < 0 || position < 0) return 1;
  if (position >= from) return 0;
  if ((long long)*size > from - position) *size = (size_t)(from - position);
  return 1;
}

ssize_t read(int descriptor, void* into, size_t size) {
  if (!MayRead(descriptor, -1, &size)) {
    errno = EIO;
    return -1;
  }
  return RealRead()(descriptor, into, size);
}

ssize_t __read_chk(int descriptor, void* into, size_t size, size_t room) {
  (void)room;
  return read(descriptor, into, size);
}

ssize_t pread(int descriptor, void* into, size_t size, off_t position) {
  static PreadCall real;
  if (real == NULL) real = RealPread("pread");
  if (!MayRead(descriptor, position, &size)) {
    errno = EIO;
    return -1;
  }
  return real(descriptor, into, size, position);
}

ssize_t pread64(int descriptor, void* into, size_t size, off_t position) {
  static PreadCall real;
  if (real == NULL) real = RealPread("pread64");
  if (!MayRead(descriptor, position, &size)) {
    errno = EIO;
    return -1;
  }
  return real(descriptor, into, size, position);
}
