#pragma once
// What a run does with each line of the agent's standard output.
#include <string>
#include <string_view>

#include "acct/mask.hpp"
#include "stream/stream.hpp"
#include "util/append_file.hpp"

namespace run {

/// Takes the agent's output lines for one run: each is repaired to valid UTF-8,
/// masked, appended with its line feed to the run's log and read into events.
/// A line that needs neither repair nor masking is never copied; the buffers
/// for those that do are kept from line to line.
class OutputLines {
 public:
  /// `masker` must outlive this object.
  explicit OutputLines(const acct::Masker& masker) : masker_(masker) {}

  /// The events of one line (without its line feed). It is appended to `log`
  /// unless that is null (the log could not be opened); a failed write is
  /// ignored, as every log write: the run goes on and memory keeps the steps.
  LineEvents take(std::string_view raw, util::AppendFile* log);

 private:
  const acct::Masker& masker_;
  std::string repaired_;
  std::string masked_;
};

}  // namespace run
