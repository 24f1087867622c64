#pragma once
// Naming of trash files: the item's name, "__", the local deletion time as
// "%Y%m%d%H%M%S" and ".md". Deletions of two items with the same name in the
// same second are kept apart by a suffix "_N" on the stamp (N >= 2), which still
// reads as that time and sorts after the plain stamp, so the newer entry lists first.
#include <string>
#include <string_view>

namespace ws {

struct TrashStem {
  std::string_view name;   ///< up to the last "__"; the whole stem when there is none
  std::string_view stamp;  ///< after the last "__"; empty when there is none
};

/// Splits a trash file's stem (its name without ".md") at its last "__".
TrashStem split_trash_stem(std::string_view stem);

/// The stamp ("%Y%m%d%H%M%S", optionally followed by "_N") shown as "%m/%d %H:%M";
/// empty when it is not fourteen digits of a readable time.
std::string deleted_label(std::string_view stamp);

/// The trash file name for an item: `name` "__" `stamp`, "_N" when `n` > 1, ".md".
/// A name too long for that to fit in one file name (255 bytes) is shortened at a
/// character boundary, so that every item that can be saved can also be deleted.
std::string trash_file_name(std::string_view name, std::string_view stamp, unsigned n);

}  // namespace ws
