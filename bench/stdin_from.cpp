// Runs a program with its standard input read from a file, without a shell:
//   stdin_from FILE [PROGRAM ARGS...]
// With no program it only opens the file and exits, which times the wrapper's
// own share. Statically linked so that this share is small and steady.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: stdin_from FILE [PROGRAM ARGS...]\n", stderr);
    return 64;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0 || dup2(fd, 0) < 0) {
    std::perror(argv[1]);
    return 66;
  }
  if (argc == 2) return 0;
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
