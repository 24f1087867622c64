// Linux: /proc/self/exe and the dynamic loader.
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/dynlib.hpp"

#ifndef FERRULE_INSTALLED_MODULES
#error "FERRULE_INSTALLED_MODULES must name the installed modules' folder from the executable's"
#endif

namespace platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  // The link of a replaced or removed executable names the old path with this
  // suffix; the path itself is what a hook command must name.
  constexpr std::string_view DELETED = " (deleted)";
  std::string text = path.native();
  if (text.ends_with(DELETED)) text.resize(text.size() - DELETED.size());
  return std::filesystem::path(text);
}

namespace {
std::mutex& own_mutex() {
  static std::mutex m;
  return m;
}
// Left alive past static destruction: the engine's threads may still ask late.
std::filesystem::path*& own_path() {
  static std::filesystem::path* path = nullptr;
  return path;
}
}  // namespace

std::filesystem::path own_executable() {
  std::lock_guard lock(own_mutex());
  if (own_path() == nullptr) own_path() = new std::filesystem::path(executable_path().value_or(""));
  return *own_path();
}

void set_own_executable_for_tests(const std::filesystem::path& path) {
  std::lock_guard lock(own_mutex());
  if (own_path() == nullptr)
    own_path() = new std::filesystem::path(path);
  else
    *own_path() = path;
}

namespace {
std::string loader_error(const char* fallback) {
  const char* e = ::dlerror();
  return e != nullptr ? std::string(e) : std::string(fallback);
}
}  // namespace

util::Result<std::filesystem::path> module_file(std::string_view name) {
  const auto exe = executable_path();
  if (!exe) return util::fail("the program's own folder is unknown");
  const std::filesystem::path beside = exe->parent_path() / name;
  std::error_code ec;
  if (std::filesystem::exists(beside, ec)) return beside;
  return (exe->parent_path() / FERRULE_INSTALLED_MODULES / name).lexically_normal();
}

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
