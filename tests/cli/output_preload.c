/* Loaded with LD_PRELOAD into the quire command by the tests, in front of the
 * C library: it watches how the command writes its output files.
 *
 * With QUIRE_TEST_SIGNAL=N, the first write of a process into a temporary
 * output file (one whose name starts with ".quire-") sends signal N first:
 * with QUIRE_TEST_SIGNAL_TO=self (the default) to the process itself, with
 * "leader" to the leader of its process group (the command, when the test
 * runs it in a group of its own: a worker's parent, also after a worker
 * before it killed that parent), with "group" to the whole group. A process that
 * signalled another then waits to be ended in its turn (by the signal passed
 * on to it, or by its parent's death); an alarm ends it if nothing does, so
 * a missing cleanup shows as a temporary file left behind, not as a hang.
 *
 * With QUIRE_TEST_IO_LOG=FILE, each fsync ("fsync PATH", the path of what
 * the descriptor names) and each rename ("rename FROM TO") is logged to FILE,
 * a line per call, before the call is made. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static int signalled;

/* 'fd_path()' - what fd names, into buf; "" when unknown. */
static void fd_path(int fd, char *buf, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, buf, size - 1);
  buf[n > 0 ? n : 0] = '\0';
}

static void before_write(int fd) {
  const char *sig_text = getenv("QUIRE_TEST_SIGNAL");
  if (signalled || sig_text == NULL) return;
  char path[4096];
  fd_path(fd, path, sizeof path);
  const char *slash = strrchr(path, '/');
  if (slash == NULL || strncmp(slash + 1, ".quire-", 7) != 0) return;
  signalled = 1;
  const int sig = atoi(sig_text);
  const char *to = getenv("QUIRE_TEST_SIGNAL_TO");
  if (to == NULL || strcmp(to, "self") == 0) {
    raise(sig);
    return;
  }
  alarm(60);
  kill(strcmp(to, "leader") == 0 ? getpgrp() : 0, sig);
  for (;;) pause();
}

static void log_line(const char *what, const char *a, const char *b) {
  const char *log = getenv("QUIRE_TEST_IO_LOG");
  if (log == NULL) return;
  FILE *f = fopen(log, "a");
  if (f == NULL) return;
  if (b != NULL)
    fprintf(f, "%s %s %s\n", what, a, b);
  else
    fprintf(f, "%s %s\n", what, a);
  fclose(f);
}

EXPORT ssize_t writev(int fd, const struct iovec *iov, int count) {
  ssize_t (*real)(int, const struct iovec *, int) =
      (ssize_t (*)(int, const struct iovec *, int))dlsym(RTLD_NEXT, "writev");
  before_write(fd);
  return real(fd, iov, count);
}

EXPORT ssize_t write(int fd, const void *data, size_t len) {
  ssize_t (*real)(int, const void *, size_t) = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  before_write(fd);
  return real(fd, data, len);
}

EXPORT int fsync(int fd) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  char path[4096];
  fd_path(fd, path, sizeof path);
  log_line("fsync", path, NULL);
  return real(fd);
}

EXPORT int rename(const char *from, const char *to) {
  int (*real)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
  log_line("rename", from, to);
  return real(from, to);
}
