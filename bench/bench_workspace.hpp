#pragma once
// The main of the workspace benchmarks: a workspace made in a fresh temporary
// folder, the registered benchmarks run on it, the folder removed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ws/tasks.hpp"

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
