#include "platform/linux/credential_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace sv::platform::linux_desktop {

namespace {

// The schema is named after the program's identifier, which is also every
// item's "service" attribute; `name` must outlive the schema.
SecretSchema schema_named(const std::string& name) {
  return {
      name.c_str(),
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
}

using Kind = CredentialError::Kind;

// Cancels the operation in flight when it has not ended within the limit.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    watcher_ = std::thread([this, limit] {
      std::unique_lock lock(mu_);
      if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
        expired_ = true;
        g_cancellable_cancel(cancellable_);
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  bool expired() {
    std::lock_guard lock(mu_);
    return expired_;
  }

 private:
  GCancellable* cancellable_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watcher_;
};

// Errors that mean the service itself is out of reach (gone from the bus,
// not installed, not answering), as opposed to a refusal of the operation.
bool is_unreachable(const GError* e) {
  if (e->domain == G_IO_ERROR) return true;
  if (e->domain != G_DBUS_ERROR) return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      return true;
    default:
      return false;
  }
}

class SecretCredentialStore final : public CredentialStore {
 public:
  SecretCredentialStore(const config::Context& context, std::chrono::milliseconds timeout)
      : service_(context.identifier),
        product_name_(context.product_name),
        schema_(schema_named(service_)),
        timeout_(timeout) {}

  Result<std::string, CredentialError> read(std::string_view entry) override {
    auto found =
        run(entry, [this](SecretService* service, GHashTable* attributes, GCancellable* cancel, GError** e) {
          return secret_service_lookup_sync(service, &schema_, attributes, cancel, e);
        });
    if (!found) return err(std::move(found).error());
    if (!*found) return err(CredentialError{Kind::NoEntry, "no entry"});
    gsize length = 0;
    const gchar* bytes = secret_value_get(*found, &length);
    std::string secret(bytes, length);
    secret_value_unref(*found);
    return secret;
  }

  Result<void, CredentialError> write(std::string_view entry, std::string_view secret) override {
    // What a keyring manager lists the item as.
    const std::string label = product_name_ + ": " + std::string(entry);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    auto stored =
        run(entry, [&](SecretService* service, GHashTable* attributes, GCancellable* cancel, GError** e) {
          return secret_service_store_sync(service, &schema_, attributes, SECRET_COLLECTION_DEFAULT,
                                           label.c_str(), value, cancel, e);
        });
    secret_value_unref(value);
    if (!stored) return err(std::move(stored).error());
    return {};
  }

  Result<void, CredentialError> remove(std::string_view entry) override {
    auto removed =
        run(entry, [this](SecretService* service, GHashTable* attributes, GCancellable* cancel, GError** e) {
          return secret_service_clear_sync(service, &schema_, attributes, cancel, e);
        });
    if (!removed) return err(std::move(removed).error());
    if (!*removed) return err(CredentialError{Kind::NoEntry, "no entry"});
    return {};
  }

 private:
  // Runs one operation on the entry's item, within the time limit. It talks
  // to the Secret Service itself, never to a local file: libsecret's password
  // helpers may pick a file back end (in a sandbox, or by an environment
  // variable), which the program must not use.
  template <class Op>
  auto run(std::string_view entry, Op op)
      -> Result<std::invoke_result_t<Op, SecretService*, GHashTable*, GCancellable*, GError**>,
                CredentialError> {
    std::lock_guard lock(mu_);
    Deadline deadline(timeout_);
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error);
    if (!service) {
      CredentialError e = failure(deadline, error);
      e.kind = Kind::Unavailable;
      return err(std::move(e));
    }
    const std::string name(entry);
    GHashTable* attributes =
        secret_attributes_build(&schema_, "service", service_.c_str(), "entry", name.c_str(), nullptr);
    auto result = op(service, attributes, deadline.cancellable(), &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (error) return err(failure(deadline, error));
    return result;
  }

  CredentialError failure(Deadline& deadline, GError* error) {
    CredentialError e;
    if (deadline.expired()) {
      e.kind = Kind::Unavailable;
      e.detail = "the Secret Service did not answer within " + std::to_string(timeout_.count()) + " ms";
    } else if (error) {
      g_dbus_error_strip_remote_error(error);
      e.kind = is_unreachable(error) ? Kind::Unavailable : Kind::Failure;
      e.detail = error->message ? error->message : "unknown error";
    } else {
      e.kind = Kind::Unavailable;
      e.detail = "the Secret Service cannot be reached";
    }
    if (error) g_error_free(error);
    // A service that went away leaves a stale connection behind; the next
    // call connects afresh.
    if (e.kind == Kind::Unavailable) secret_service_disconnect();
    return e;
  }

  const std::string service_;
  const std::string product_name_;
  const SecretSchema schema_;
  std::chrono::milliseconds timeout_;
  std::mutex mu_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_credential_store(const config::Context& context,
                                                              std::chrono::milliseconds timeout) {
  return std::make_unique<SecretCredentialStore>(context, timeout);
}

}  // namespace sv::platform::linux_desktop
