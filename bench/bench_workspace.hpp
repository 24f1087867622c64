#pragma once
// The main of the workspace benchmarks: a workspace made in a fresh temporary
// folder, the registered benchmarks run on it, the folder removed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "util/files.hpp"
#include "ws/tasks.hpp"

/// Eight lowercase hexadecimal digits, as identifiers end.
inline std::string hex8(unsigned v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

/// `lines` numbered lines of `line`, for file bodies of a realistic size.
inline std::string body(int lines, const std::string& line) {
  std::string out;
  for (int i = 0; i < lines; ++i) out += line + " " + std::to_string(i) + "\n";
  return out;
}

/// Writes a fixture file; a benchmark without its fixture measures nothing, so it stops.
inline void write(const std::filesystem::path& path, const std::string& text) {
  if (!util::write_file_atomic(path, text)) std::abort();
}

/// The floor the listings are measured against: list the folders of `root` and
/// read every file in them; returns the bytes read.
inline size_t read_folders(const std::filesystem::path& root,
                           std::initializer_list<std::string_view> folders) {
  size_t bytes = 0;
  for (std::string_view folder : folders) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root / folder, ec), end; !ec && it != end;
         it.increment(ec))
      if (auto text = util::read_file(it->path())) bytes += text->size();
  }
  return bytes;
}

/// Makes the workspace in `root` with `make`, runs the benchmarks, removes it.
inline int run_on_workspace(int argc, char** argv, std::filesystem::path& root,
                            void (*make)(const std::filesystem::path&)) {
  std::string templ = (std::filesystem::temp_directory_path() / "ferrule-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return 1;
  root = templ;
  make(root);
  // One reading gives the sample project its identifier; after it nothing is rewritten.
  (void)ws::load_tasks(root);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
