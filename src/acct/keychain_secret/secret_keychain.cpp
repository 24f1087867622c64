// The keychain on the freedesktop Secret Service (GNOME Keyring, KWallet),
// through libsecret. Built as a module of its own and loaded at run time, so
// that only the desktop role ever maps libsecret and GLib.
#include <libsecret/secret.h>

#include <mutex>

#include "acct/keychain.hpp"

namespace {

// Items are matched by their attributes alone, like generic passwords: the
// service is the application's bundle identifier, the account its name.
const SecretSchema SCHEMA = {"org.freedesktop.Secret.Generic",
                             SECRET_SCHEMA_DONT_MATCH_NAME,
                             {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                              {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                             0,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr};

// Attributes are C strings: a name with a NUL byte would reach another
// account's item.
bool usable_name(const std::string& account) { return account.find('\0') == std::string::npos; }
const char* const BAD_NAME = "the account name contains a NUL character";

// Takes ownership of a GError and turns it into the message text.
util::Error take_error(GError* e, const char* fallback) {
  std::string text = (e != nullptr && e->message != nullptr) ? e->message : fallback;
  if (e != nullptr) g_error_free(e);
  return util::fail(std::move(text));
}

class SecretKeychain final : public acct::Keychain {
 public:
  explicit SecretKeychain(std::string service) : service_(std::move(service)) {}

  util::Result<std::optional<std::string>> get(const std::string& account) override {
    if (!usable_name(account)) return util::fail(BAD_NAME);
    std::lock_guard lock(mutex_);
    GError* e = nullptr;
    SecretValue* v = secret_password_lookup_binary_sync(
        &SCHEMA, nullptr, &e, "service", service_.c_str(), "account", account.c_str(), nullptr);
    if (e != nullptr) return take_error(e, "lookup failed");
    if (v == nullptr) return std::optional<std::string>();
    gsize len = 0;
    const gchar* data = secret_value_get(v, &len);
    std::string secret(data, len);
    secret_value_unref(v);
    return std::optional<std::string>(std::move(secret));
  }

  util::Status set(const std::string& account, const std::string& secret) override {
    if (!usable_name(account)) return util::fail(BAD_NAME);
    std::lock_guard lock(mutex_);
    const std::string label = service_ + ": " + account;
    SecretValue* v =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* e = nullptr;
    const gboolean ok = secret_password_store_binary_sync(
        &SCHEMA, SECRET_COLLECTION_DEFAULT, label.c_str(), v, nullptr, &e, "service",
        service_.c_str(), "account", account.c_str(), nullptr);
    secret_value_unref(v);
    if (!ok || e != nullptr) return take_error(e, "store failed");
    return {};
  }

  util::Status remove(const std::string& account) override {
    if (!usable_name(account)) return util::fail(BAD_NAME);
    std::lock_guard lock(mutex_);
    GError* e = nullptr;
    secret_password_clear_sync(&SCHEMA, nullptr, &e, "service", service_.c_str(), "account",
                               account.c_str(), nullptr);
    if (e != nullptr) return take_error(e, "delete failed");
    return {};
  }

 private:
  std::string service_;
  std::mutex mutex_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) acct::Keychain* FERRULE_KEYCHAIN_ENTRY(
    const char* service) {
  if (service == nullptr || *service == '\0') return nullptr;
  return new SecretKeychain(service);
}
