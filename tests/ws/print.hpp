#pragma once
// Readable failure output for workspace records.
#include <ostream>

#include "ws/project.hpp"
#include "ws/task.hpp"

namespace ws {

inline void PrintTo(const Task& task, std::ostream* os) { *os << to_json(task).dump(); }
inline void PrintTo(const Project& project, std::ostream* os) { *os << to_json(project).dump(); }

}  // namespace ws
