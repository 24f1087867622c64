// Linux: XDG folders and the POSIX locale variables.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/platform.hpp"

namespace platform {

namespace {
// An empty variable counts as unset, so callers go on to their next source.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}
}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto h = env("HOME")) return std::filesystem::path(*h);
  struct passwd pw {};
  struct passwd* out = nullptr;
  char buf[4096];
  // The call returns 0 with a null `out` when the user has no entry. `pw_dir` points into `buf`,
  // so the path must be built before returning.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &out) == 0 && out != nullptr && out->pw_dir &&
      *out->pw_dir)
    return std::filesystem::path(out->pw_dir);
  return std::nullopt;
}

std::optional<std::filesystem::path> app_data_dir() {
  // A relative value would put the data wherever ferrule happens to start.
  if (auto x = env("XDG_DATA_HOME"); x && x->front() == '/') return std::filesystem::path(*x);
  if (auto h = home_dir()) return *h / ".local" / "share";
  return std::nullopt;
}

std::optional<std::string> preferred_locale() {
  // LANGUAGE is a priority list: "ja:en" gives "ja". An empty first item, as in ":en", falls
  // through to the variables below.
  if (auto l = env("LANGUAGE")) {
    std::string_view v = *l;
    v = v.substr(0, v.find(':'));
    if (!v.empty()) return std::string(v);
  }
  // The first variable that is not empty decides, so LC_ALL overrides LANG. "C.UTF-8" names no
  // language and is answered with "en".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto v = env(name)) {
      if (*v == "C" || *v == "POSIX" || v->rfind("C.", 0) == 0) return std::string("en");
      return v;
    }
  }
  return std::nullopt;
}

}  // namespace platform

namespace platform {

// Asking for 600 bytes takes calls of 256, 256 and 88. On false the buffer may be partly filled
// and must not be used; size zero succeeds without touching it.
bool random_bytes(void* out, size_t size) {
  // getentropy hands out at most 256 bytes per call.
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const size_t n = size < 256 ? size : 256;
    if (::getentropy(p, n) != 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

}  // namespace platform
