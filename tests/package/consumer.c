/* A program written against the installed library, as a user would write it:
 * it linearizes IN into OUT, then tells for both whether they are linearized.
 * Exit status: 0 when OUT was written, 1 when it could not be, 2 for a usage
 * error, 3 when the library breaks its own conventions. */
#include <quire.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: consumer IN OUT\n");
    return 2;
  }
  if (quire_init() != 1) return 3;
  if (!quire_optimize(argv[1], argv[2])) {
    if (quire_last_error()[0] == '\0') return 3;
    printf("cannot linearize: %s\n", quire_last_error());
    return 1;
  }
  if (quire_last_error()[0] != '\0') return 3;
  for (int i = 1; i <= 2; i++) {
    if (quire_check(argv[i]))
      printf("%s: linearized\n", argv[i]);
    else
      printf("%s: %s\n", argv[i], quire_last_error());
  }
  quire_cleanup();
  return 0;
}
