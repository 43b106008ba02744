/* Loaded with LD_PRELOAD into the quire command by the tests, in front of the
 * library: it logs each call's process id and path to the file that
 * QUIRE_TEST_LOG names, sleeps for a while before a file whose name starts
 * with "slow", and kills the process on a file whose name starts with
 * "crash", before the library sees it. Other calls go on to the library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static void before_call(const char *path) {
  const char *log = getenv("QUIRE_TEST_LOG");
  if (log != NULL) {
    FILE *f = fopen(log, "a");
    if (f != NULL) {
      fprintf(f, "%ld %s\n", (long)getpid(), path);
      fclose(f);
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

EXPORT int quire_check(const char *input_path) {
  int (*real)(const char *) = (int (*)(const char *))dlsym(RTLD_NEXT, "quire_check");
  before_call(input_path);
  return real(input_path);
}

EXPORT int quire_optimize(const char *input_path, const char *output_path) {
  int (*real)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "quire_optimize");
  before_call(input_path);
  return real(input_path, output_path);
}
