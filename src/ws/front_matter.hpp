#pragma once
// The front-matter header shared by task, project and sheet files:
// "---", key-value lines, "---", then the Markdown body.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ws {

/// Key-value pairs in file order; duplicates stay, readers take the first.
using Header = std::vector<std::pair<std::string, std::string>>;

struct Front {
  Header header;
  std::string body;
};

/// Splits a file's text into its header (empty when there is none) and body.
Front split_front(std::string_view text);

/// Views into a file's text: the header text between the markers (empty when
/// there is none) and the body, located by the rules of `split_front`.
struct FrontView {
  std::string_view header;
  std::string_view body;
};
FrontView view_front(std::string_view text);

/// The first value of each of `keys` in a header text (as in `FrontView`), none
/// for a missing key. Reads by the rules of `split_front` but keeps no list and
/// stops once every key is found, so huge headers cost no memory.
std::vector<std::optional<std::string>> header_values(std::string_view header_text,
                                                      const std::vector<std::string_view>& keys);

/// The file text for a header and a body.
std::string join_front(const Header& header, std::string_view body);

/// The value of the first pair with exactly this key, or nullptr.
const std::string* header_value(const Header& header, std::string_view key);

/// Splits a list value such as "[a, b]", "a、b" or "\"a\"，b" into its entries.
std::vector<std::string> parse_list(std::string_view value);

}  // namespace ws
