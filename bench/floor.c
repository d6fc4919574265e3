/* The floor of the memory and instruction figures of bench/run.sh: an empty program, built
   as C and as C++ with ncursesw and its terminfo library loaded as the programs compared
   load them (linked with --no-as-needed: a linker that drops unused libraries would leave a
   floor that loads nothing). With an argument it waits until its input ends, so that its
   memory can be read while it runs. */
#include <unistd.h>

int main(int argc, char **argv) {
  (void)argv;
  if (argc > 1) {
    char c;
    while (read(0, &c, 1) > 0) {
    }
  }
  return 0;
}
