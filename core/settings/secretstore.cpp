#include "core/settings/secretstore.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <atomic>

#include "core/files/installdir.h"
#include "platform/debugchecks.h"
#include "platform/log.h"

const char* const kSecretNotKeptText =
    "桌面没有运行密钥环服务(Secret Service),密码只在本次运行中有效,不会被保存。";

namespace {

constexpr char kServiceName[] = "org.freedesktop.secrets";
constexpr int kBusCallTimeoutMs = 2000;

const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};  // the library's reserved fields zero
        s.name = "org.quorvel.Quorvel.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Each secret's attribute and the label a keyring manager shows, in the
// order of ESecret.
struct CSecretKind {
    const char* kind;
    const char* label;
};
constexpr CSecretKind kKinds[] = {
    {"account-password", "Quorvel 帐号密码"},
    {"logon-identifier", "Quorvel 登录标识"},
    {"network-password", "Quorvel 网络验证密码"},
};

const char* KindName(ESecret which) {
    return kKinds[static_cast<int>(which)].kind;
}

const char* Label(ESecret which) {
    return kKinds[static_cast<int>(which)].label;
}

// What the log says of a failure: the service's message, never a value.
void LogServiceFailure(const char* what, ESecret which, GError* error) {
    LogPrintf(ELogLevel::Warning, "secret service: %s the %s failed: %s", what, KindName(which),
              error && error->message ? error->message : "refused");
}

// The unique name of the service's owner, "" when none owns it (or there is
// no session bus). The service is asked for nothing: a name without an owner
// is not activated.
std::string ServiceOwner() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return std::string();
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    std::string owner;
    if (reply) {
        const gchar* name = nullptr;
        g_variant_get(reply, "(&s)", &name);
        if (name) owner = name;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    return owner;
}

// True when a service runs; libsecret's shared connection to an earlier
// service (one that has gone, or was replaced) is dropped first, since its
// session belongs to that service.
bool ServiceReady() {
    QV_UI_THREAD_ONLY("the secret store");
    static std::string last;
    const std::string owner = ServiceOwner();
    if (owner != last) {
        if (!last.empty()) secret_service_disconnect();
        last = owner;
    }
    return !owner.empty();
}

std::atomic<int> g_notice{0};  // 0 nothing to say, 1 to be said, 2 said

}  // namespace

bool IsSecretServiceRunning() {
    return ServiceReady();
}

BOOL StoreSecret(ESecret which, const std::string& value) {
    if (value.empty()) return ClearSecret(which);
    if (!ServiceReady()) return FALSE;
    GError* error = nullptr;
    const std::string profile = GetUserDir();
    const gboolean ok = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, Label(which), value.c_str(), nullptr, &error, "kind",
        KindName(which), "profile", profile.c_str(), nullptr);
    if (!ok) LogServiceFailure("keeping", which, error);
    g_clear_error(&error);
    return ok ? TRUE : FALSE;
}

BOOL LookupSecret(ESecret which, std::string& value) {
    value.clear();
    if (!ServiceReady()) return FALSE;
    GError* error = nullptr;
    const std::string profile = GetUserDir();
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "kind", KindName(which),
                                               "profile", profile.c_str(), nullptr);
    if (error) {
        LogServiceFailure("reading", which, error);
        g_clear_error(&error);
        return FALSE;
    }
    if (found) {
        value = found;
        secret_password_free(found);
    }
    return TRUE;
}

BOOL ClearSecret(ESecret which) {
    if (!ServiceReady()) return FALSE;
    GError* error = nullptr;
    const std::string profile = GetUserDir();
    // FALSE without an error: there was nothing to remove.
    secret_password_clear_sync(Schema(), nullptr, &error, "kind", KindName(which), "profile",
                               profile.c_str(), nullptr);
    if (error) {
        LogServiceFailure("removing", which, error);
        g_clear_error(&error);
        return FALSE;
    }
    return TRUE;
}

void ReportSecretNotKept(ESecret which) {
    LogPrintf(ELogLevel::Warning, "the %s is kept for this run only: no secret service took it",
              KindName(which));
    int none = 0;
    g_notice.compare_exchange_strong(none, 1);
}

void ResetSecretNotKeptNoticeForTesting() {
    g_notice = 0;
}

BOOL TakeSecretNotKeptNotice() {
    int pending = 1;
    return g_notice.compare_exchange_strong(pending, 2) ? TRUE : FALSE;
}
