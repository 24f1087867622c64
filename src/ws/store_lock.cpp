/*
 * A function-local static gives every caller the same mutex, created on first use.
 */
#include "ws/store_lock.hpp"

namespace ws {

std::unique_lock<std::recursive_mutex> lock_store() {
  static std::recursive_mutex mutex;
  return std::unique_lock<std::recursive_mutex>(mutex);
}

}  // namespace ws
