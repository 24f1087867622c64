#pragma once
#include <string>

namespace testkit {

/// The text with every ASCII digit replaced by '9', to compare texts that hold
/// time stamps or identifiers against their shape.
inline std::string digit_shape(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '9';
  return text;
}

}  // namespace testkit
