/*
 * Cuts chunks of any size into lines: feed carries an unfinished line over to its next call in
 * pending_, and finish hands out that rest when the stream ends.
 */
#include "proc/line_splitter.hpp"

#include <cstring>

namespace run {

namespace {

void emit(std::string_view line, const LineSplitter::Sink& sink) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  sink(line);
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    if (nl == nullptr) {
      pending_.append(bytes);
      // Exactly max_line_ bytes stay pending, so a line feed arriving next ends them as one line
      // instead of a full piece followed by an empty line.
      while (pending_.size() > max_line_) {
        sink(std::string_view(pending_).substr(0, max_line_));
        pending_.erase(0, max_line_);
      }
      return;
    }
    const size_t len = static_cast<const char*>(nl) - bytes.data();
    if (pending_.empty() && len <= max_line_) {
      emit(bytes.substr(0, len), sink);  // the common case: no copy
    } else {
      pending_.append(bytes.substr(0, len));
      while (pending_.size() > max_line_) {
        sink(std::string_view(pending_).substr(0, max_line_));
        pending_.erase(0, max_line_);
      }
      emit(pending_, sink);
      pending_.clear();
    }
    bytes.remove_prefix(len + 1);
  }
}

void LineSplitter::finish(const Sink& sink) {
  if (pending_.empty()) return;
  emit(pending_, sink);
  pending_.clear();
}

}  // namespace run
