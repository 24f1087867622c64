#pragma once
// Values written into a one-line header field.
#include <string>
#include <string_view>

namespace ws {

/// `value` with every CR and LF replaced by a blank, so a value written into a
/// header can neither add header lines nor close the header early.
std::string one_line(std::string_view value);

}  // namespace ws
