/*
 * Decides which Keychain object the process works with and creates it on demand. keychain()
 * follows the chosen store to either the secrets file or the system module, while an object given
 * to set_keychain() stands in for the module only. The objects that keychain() creates stay owned
 * by globals under one mutex, so callers receive borrowed pointers.
 */
#include "acct/keychain.hpp"

#include <atomic>
#include <mutex>

#include "acct/file_keychain.hpp"
#include "i18n/i18n.hpp"
#include "platform/dynlib.hpp"
#include "platform/platform.hpp"

#ifndef FERRULE_BUNDLE_ID
#error "FERRULE_BUNDLE_ID must name the keychain service"
#endif
#ifndef FERRULE_KEYCHAIN_MODULE
#error "FERRULE_KEYCHAIN_MODULE must name the keychain module's file"
#endif

inline namespace ferrule_accounts {
namespace acct {

// Two steps, so that the argument is expanded before it is quoted: the symbol looked up is
// "ferrule_keychain_create_v1", where a single #x would give "FERRULE_KEYCHAIN_ENTRY".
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

// Guards the pointers below; the helpers take no lock themselves and rely on their caller holding
// this one.
std::mutex g_mutex;
Keychain* g_override = nullptr;
std::unique_ptr<Keychain> g_system;

util::Status load_system_keychain() {
  auto file = platform::module_file(FERRULE_KEYCHAIN_MODULE);
  if (!file) return util::fail(file.error());
  auto loaded = load_keychain_module(*file, FERRULE_BUNDLE_ID);
  if (!loaded) return util::fail(loaded.error());
  // Assigned only after a successful load, so a failure leaves it null and the next call tries
  // again.
  g_system = std::move(*loaded);
  return {};
}

std::atomic<SecretStore> g_store{SecretStore::keyring};
std::unique_ptr<FileKeychain> g_file;

// The secrets file of the current data folder (which tests move).
util::Result<Keychain*> file_keychain() {
  const std::filesystem::path file = secrets_file();
  if (file.empty()) return util::fail(i18n::tr(platform::NO_DATA_DIR));
  if (!g_file || g_file->file() != file) g_file = std::make_unique<FileKeychain>(file);
  return g_file.get();
}

util::Result<Keychain*> system_keychain() {
  if (g_override != nullptr) return g_override;
  if (!g_system) {
    if (auto st = load_system_keychain(); !st) return util::fail(st.error());
  }
  return g_system.get();
}

}  // namespace

util::Result<Keychain*> keychain() {
  std::lock_guard lock(g_mutex);
  if (g_store.load() == SecretStore::file) return file_keychain();
  return system_keychain();
}

void use_secret_store(SecretStore store) { g_store.store(store); }

SecretStore secret_store() { return g_store.load(); }

// Goes to system_keychain() directly, so the keyring is tested even while the file store is
// chosen. A missing item counts as an answer; only an error fails the probe.
util::Status probe_keyring() {
  Keychain* k = nullptr;
  {
    std::lock_guard lock(g_mutex);
    auto found = system_keychain();
    if (!found) return util::fail(found.error());
    k = *found;
  }
  // The keychain serialises its own calls; the lookup may wait for D-Bus.
  auto answer = k->get("ferrule: does the keyring answer?");
  if (!answer) return util::fail(answer.error());
  return {};
}

void set_keychain(Keychain* k) {
  std::lock_guard lock(g_mutex);
  g_override = k;
}

}  // namespace acct
}  // namespace ferrule_accounts
