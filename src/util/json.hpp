#pragma once
// One JSON type for the whole system: ordered objects keep the key orders of
// the files and messages we write.
#include <nlohmann/json.hpp>

namespace util {
using Json = nlohmann::ordered_json;
}  // namespace util
