// Linux: /proc/self/exe and the dynamic loader.
#include <dlfcn.h>

#include <string>
#include <system_error>

#include "platform/dynlib.hpp"

namespace platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

namespace {
std::string loader_error(const char* fallback) {
  const char* e = ::dlerror();
  return e != nullptr ? std::string(e) : std::string(fallback);
}
}  // namespace

util::Result<void*> load_module(const std::filesystem::path& file) {
  // A path with a slash makes the loader take it literally, not search for it.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return util::fail(loader_error("cannot load module"));
  return handle;
}

util::Result<void*> module_symbol(void* module, const char* name) {
  ::dlerror();
  void* sym = ::dlsym(module, name);
  if (sym == nullptr) return util::fail(loader_error("symbol not found"));
  return sym;
}

}  // namespace platform
