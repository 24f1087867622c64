#pragma once
// A short fingerprint of a text, to tell whether it changed; it guards nothing.
#include <string>
#include <string_view>

namespace util {

/// The 64-bit FNV-1a hash of the bytes, as sixteen lowercase hexadecimal digits.
std::string digest(std::string_view bytes);

}  // namespace util
