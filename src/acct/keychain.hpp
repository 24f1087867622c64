#pragma once
// The system keychain as the account store sees it: one secret per account
// name under the application's service. The desktop implementation lives in a
// separate shared module loaded on first use, so that processes which never
// touch secrets (the guard hook, the credential helper) never map it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "util/result.hpp"

inline namespace ferrule_accounts {
namespace acct {

class Keychain {
 public:
  virtual ~Keychain() = default;

  /// The secret stored for `account`, byte for byte; none when there is no
  /// item. Error: the keychain's own text.
  virtual util::Result<std::optional<std::string>> get(const std::string& account) = 0;

  /// Creates or replaces the item for `account`. Error: the keychain's own text.
  virtual util::Status set(const std::string& account, const std::string& secret) = 0;

  /// Deletes the item for `account`; a missing item is no error.
  virtual util::Status remove(const std::string& account) = 0;
};

/// The module's entry point: `Keychain* FERRULE_KEYCHAIN_ENTRY(const char* service)`,
/// returning a new object the caller owns, or null when it cannot work at all.
#define FERRULE_KEYCHAIN_ENTRY ferrule_keychain_create_v1
using KeychainFactory = Keychain* (*)(const char* service);

/// Loads a keychain module from `file` and creates its keychain for `service`.
/// Error: the loader's text.
util::Result<std::unique_ptr<Keychain>> load_keychain_module(const std::filesystem::path& file,
                                                             const std::string& service);

/// The keychain every store operation uses. On first call (and again after a
/// failure) it loads the system module found by platform::module_file, with the
/// application's bundle identifier as the service. Error: why it cannot be
/// opened. Safe to call from several threads; the returned keychain serialises
/// its own calls.
util::Result<Keychain*> keychain();

/// Where secrets live: the system keyring, or the secrets file the person
/// chose where no keyring answers (see FileKeychain). Only the person's choice
/// (the `secret_store` preference) changes it; a keyring that fails never
/// makes the store switch by itself.
enum class SecretStore { keyring, file };
void use_secret_store(SecretStore store);
SecretStore secret_store();

/// Whether the system keyring answers now: a lookup of an item no one has,
/// through the keychain module (or the keychain set with `set_keychain`).
/// Error: the keyring's own text, e.g. "Cannot autolaunch D-Bus without X11 $DISPLAY".
util::Status probe_keyring();

/// Makes `k` the keychain of this process (tests, other front ends); the caller
/// keeps ownership and keeps it alive while in use. Null returns to the system
/// keychain.
void set_keychain(Keychain* k);

}  // namespace acct
}  // namespace ferrule_accounts
