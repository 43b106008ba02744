/* A program that defines, in the global C namespace, names the library uses
 * internally. Linked against the static library, the link must not clash and
 * each side must keep its own object: the library's error text does not land
 * in this program's g_err, nor does this program's find_entry replace the
 * library's.
 * Usage: static_consumer IN OUT */
#include <quire.h>
#include <stdio.h>
#include <string.h>

char g_err[8] = "mine";
char input_buf[8] = "mine";
long page_count = 7;

long find_entry(long n) { return n + 1; }
void set_error(const char *text) { (void)text; }
int find_kw(void) { return -2; }
int parse_obj_head(void) { return -3; }

static int own_names_intact(void) {
  return strcmp(g_err, "mine") == 0 && strcmp(input_buf, "mine") == 0 && page_count == 7 && find_entry(41) == 42 &&
         find_kw() == -2 && parse_obj_head() == -3;
}

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  if (quire_check(argv[1]) != 0 || quire_last_error()[0] == '\0') {
    fprintf(stderr, "'%s' was expected not to be linearized\n", argv[1]);
    return 1;
  }
  printf("%s\n", quire_last_error());
  if (quire_optimize(argv[1], argv[2]) != 1 || quire_check(argv[2]) != 1) {
    fprintf(stderr, "linearizing '%s' failed: %s\n", argv[1], quire_last_error());
    return 1;
  }
  if (!own_names_intact()) {
    fprintf(stderr, "names clash between the program and the library\n");
    return 1;
  }
  printf("%s: linearized\n", argv[2]);
  return 0;
}
