#include "acct/keychain.hpp"

#include <mutex>

#include "platform/dynlib.hpp"

#ifndef FERRULE_BUNDLE_ID
#error "FERRULE_BUNDLE_ID must name the keychain service"
#endif
#ifndef FERRULE_KEYCHAIN_MODULE
#error "FERRULE_KEYCHAIN_MODULE must name the keychain module's file"
#endif

inline namespace ferrule_accounts {
namespace acct {

#define FERRULE_STR2(x) #x
#define FERRULE_STR(x) FERRULE_STR2(x)

util::Result<std::unique_ptr<Keychain>> load_keychain_module(const std::filesystem::path& file,
                                                             const std::string& service) {
  auto module = platform::load_module(file);
  if (!module) return util::fail(module.error());
  auto sym = platform::module_symbol(*module, FERRULE_STR(FERRULE_KEYCHAIN_ENTRY));
  if (!sym) return util::fail(sym.error());
  auto factory = reinterpret_cast<KeychainFactory>(*sym);
  std::unique_ptr<Keychain> k(factory(service.c_str()));
  if (!k) return util::fail("the keychain module did not start");
  return k;
}

namespace {

std::mutex g_mutex;
Keychain* g_override = nullptr;
std::unique_ptr<Keychain> g_system;

util::Status load_system_keychain() {
  auto exe = platform::executable_path();
  if (!exe) return util::fail("the program's own folder is unknown");
  auto loaded =
      load_keychain_module(exe->parent_path() / FERRULE_KEYCHAIN_MODULE, FERRULE_BUNDLE_ID);
  if (!loaded) return util::fail(loaded.error());
  g_system = std::move(*loaded);
  return {};
}

}  // namespace

util::Result<Keychain*> keychain() {
  std::lock_guard lock(g_mutex);
  if (g_override != nullptr) return g_override;
  if (!g_system) {
    if (auto st = load_system_keychain(); !st) return util::fail(st.error());
  }
  return g_system.get();
}

void set_keychain(Keychain* k) {
  std::lock_guard lock(g_mutex);
  g_override = k;
}

}  // namespace acct
}  // namespace ferrule_accounts
