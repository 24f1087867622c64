#pragma once
// One process-wide lock for the check-then-write sequences on task and project
// files: giving a file its identifier, rewriting it in normal form, saving
// under a name. Readers that only list take no lock. It is recursive, so a
// holder may call the store's operations; never hold it across a wait.
#include <mutex>

namespace ws {

/// Holds the store lock until the returned guard is destroyed.
std::unique_lock<std::recursive_mutex> lock_store();

}  // namespace ws
