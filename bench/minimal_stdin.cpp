// Baseline for the guard's process-time benchmark: the least a C++ program
// answering a hook must do, read standard input to its end and exit.
#include <cstdio>
#include <string>

int main() {
  std::string text;
  char buffer[64 * 1024];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, got);
  return 0;
}
