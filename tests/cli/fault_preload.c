/* Loaded with LD_PRELOAD into a quire command that loads the C library
 * dynamically (quire-dynamic, or quire itself when it is not static), in front
 * of the C library's calls that open a file: open, openat and fopen with
 * their 64-bit twins. When a worker process (any process but the one the
 * shim was loaded into) opens a file for reading, the shim first logs the
 * process id and the path to the file that QUIRE_TEST_LOG names, sleeps for a
 * while when the file's name starts with "slow", and kills the process when
 * it starts with "crash", before the file is read. Every call then goes on to
 * the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

typedef int (*openat_fn)(int, const char *, int, ...);
typedef FILE *(*fopen_fn)(const char *, const char *);

/* The process the shim was loaded into: the command's parent process. */
static pid_t parent_pid;

__attribute__((constructor)) static void note_parent(void) { parent_pid = getpid(); }

static void *next(const char *name) { return dlsym(RTLD_NEXT, name); }

/* 'reads()' - whether open flags open for reading only. */
static int reads(int flags) { return (flags & O_ACCMODE) == O_RDONLY; }

/* 'before_read()' - what a worker does before it reads path. */
static void before_read(const char *path) {
  if (getpid() == parent_pid || path == NULL) return;
  const char *log = getenv("QUIRE_TEST_LOG");
  if (log != NULL) {
    /* The log is opened with the C library's own openat, not through the shim. */
    int fd = ((openat_fn)next("openat"))(AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dprintf(fd, "%ld %s\n", (long)getpid(), path);
      close(fd);
    }
  }
  const char *slash = strrchr(path, '/');
  const char *name = slash != NULL ? slash + 1 : path;
  if (strncmp(name, "slow", 4) == 0) {
    struct timespec pause = {0, 400 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  if (strncmp(name, "crash", 5) == 0) {
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
  }
}

/* 'takes_mode()' - whether open flags carry a mode argument. */
static int takes_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

/* 'open_file()' - the C library's openat, after the worker's faults when it
 * opens for reading. */
static int open_file(int dir, const char *path, int flags, mode_t mode) {
  if (reads(flags)) before_read(path);
  return ((openat_fn)next("openat"))(dir, path, flags, mode);
}

/* The mode argument, which follows flags that create a file. */
#define MODE_AFTER(flags, mode) \
  mode_t mode = 0;              \
  if (takes_mode(flags)) {      \
    va_list ap;                 \
    va_start(ap, flags);        \
    mode = va_arg(ap, mode_t);  \
    va_end(ap);                 \
  }

EXPORT int open(const char *path, int flags, ...) {
  MODE_AFTER(flags, mode)
  return open_file(AT_FDCWD, path, flags, mode);
}

EXPORT int openat(int dir, const char *path, int flags, ...) {
  MODE_AFTER(flags, mode)
  return open_file(dir, path, flags, mode);
}

EXPORT FILE *fopen(const char *path, const char *how) {
  if (how != NULL && how[0] == 'r' && strchr(how, '+') == NULL) before_read(path);
  return ((fopen_fn)next("fopen"))(path, how);
}

/* On a 64-bit system the large-file names are the same functions. */
EXPORT int open64(const char *path, int flags, ...) __attribute__((alias("open")));
EXPORT int openat64(int dir, const char *path, int flags, ...) __attribute__((alias("openat")));
EXPORT FILE *fopen64(const char *path, const char *how) __attribute__((alias("fopen")));
