// Masking the agent's output: one 4 MB stream-json line with 50 secrets, beside
// a baseline that only copies the line (the masker returns a copy too). A
// second case feeds text made of the secrets' own first letters, the worst
// case for the masker's pair filter.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "acct/mask.hpp"

namespace {

constexpr size_t LINE_BYTES = 4u << 20;

std::vector<std::string> make_secrets(std::mt19937& rng) {
  const char* alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::string> secrets;
  for (int i = 0; i < 50; ++i) {
    std::string s(16 + rng() % 25, ' ');
    for (char& c : s) c = alnum[rng() % 62];
    if (i % 10 == 0) s += "\"q\\b\n密";  // a few that JSON writers escape
    secrets.push_back(s);
  }
  return secrets;
}

// Prose and code with JSON escapes, a secret every ~40 KB.
std::string make_line(std::mt19937& rng, const std::vector<std::string>& secrets) {
  const char* words[] = {
      "the ", "function ", "returns ",      "\\n",   "\\\"value\\\" ", "int x = 0;",
      "\\t",  "config ",   "path/to/file ", "中文 ", "error: ",        "{ }",
      "a",    "b"};
  std::string line = R"({"type":"assistant","message":{"content":[{"type":"text","text":")";
  while (line.size() < LINE_BYTES) {
    line += words[rng() % 14];
    if (rng() % 5000 == 0) line += secrets[rng() % secrets.size()];
  }
  return line + R"("}]}})";
}

struct Data {
  std::vector<std::string> secrets;
  std::string line;
  std::string dense;
  Data() {
    std::mt19937 rng(1);
    secrets = make_secrets(rng);
    line = make_line(rng, secrets);
    dense.resize(LINE_BYTES);
    for (char& c : dense) c = secrets[rng() % secrets.size()][rng() % 3];
  }
};

const Data& data() {
  static const Data d;
  return d;
}

void BM_CopyLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::string(data().line));
  state.SetBytesProcessed(state.iterations() * data().line.size());
}

void BM_MaskLine(benchmark::State& state) {
  const acct::Masker masker(data().secrets);
  for (auto _ : state) benchmark::DoNotOptimize(masker.mask(data().line));
  state.SetBytesProcessed(state.iterations() * data().line.size());
}

void BM_MaskDenseText(benchmark::State& state) {
  const acct::Masker masker(data().secrets);
  for (auto _ : state) benchmark::DoNotOptimize(masker.mask(data().dense));
  state.SetBytesProcessed(state.iterations() * data().dense.size());
}

}  // namespace

BENCHMARK(BM_CopyLine);
BENCHMARK(BM_MaskLine);
BENCHMARK(BM_MaskDenseText);
BENCHMARK_MAIN();
