/* A program written against the installed library, as a user would write it:
 * it tells for each FILE whether it is linearized.
 * Exit status: 0 when every FILE is linearized, 1 when one is not, 3 when the
 * library breaks its own conventions. */
#include <quire.h>
#include <stdio.h>

int main(int argc, char **argv) {
  int status = 0;
  if (quire_init() != 1) return 3;
  for (int i = 1; i < argc; i++) {
    if (quire_check(argv[i])) {
      if (quire_last_error()[0] != '\0') return 3;
      printf("%s: linearized\n", argv[i]);
    } else {
      if (quire_last_error()[0] == '\0') return 3;
      printf("%s: %s\n", argv[i], quire_last_error());
      status = 1;
    }
  }
  quire_cleanup();
  return status;
}
