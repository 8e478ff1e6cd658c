// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasapi/SecretService.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace rasapi::keyring {

namespace {

using Clock = std::chrono::steady_clock;

// How long the keyring may take to answer whether it is there, and to serve one item (which
// may include unlocking it on the desktop).
constexpr auto kProbeBound = std::chrono::seconds(3);
constexpr auto kCallBound = std::chrono::seconds(20);
// How long a keyring that did not answer counts as missing.
constexpr auto kMissingFor = std::chrono::seconds(10);

// A cancellable that cancels itself once `bound` has passed: every call below hands it to
// GLib, so that no call waits longer on a bus or a service that does not answer.
class Bounded {
public:
    explicit Bounded(Clock::duration bound) : cancellable_(g_cancellable_new()) {
        watchdog_ = std::thread([this, bound] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, bound, [this] { return finished_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    ~Bounded() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watchdog_.join();
        g_object_unref(cancellable_);
    }
    Bounded(const Bounded&) = delete;
    Bounded& operator=(const Bounded&) = delete;

    GCancellable* get() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};

// A session bus is named, so that GLib neither guesses nor launches one.
bool sessionBusNamed() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return *address != 0;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

const SecretSchema* schema(const ItemKey& key) {
    static const SecretSchema kSchema = [] {
        SecretSchema s{};
        s.name = "org.telvane.Credentials";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"store", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    static const SecretSchema kPinSchema = [] {
        SecretSchema s{};
        s.name = "org.telvane.SimPin";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"store", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return key.simPin ? &kPinSchema : &kSchema;
}

// The attributes of an item; the table borrows the key's strings.
class Attributes {
public:
    explicit Attributes(const ItemKey& key) : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table_, const_cast<char*>("store"),
                            const_cast<char*>(key.store.c_str()));
        g_hash_table_insert(table_, const_cast<char*>("entry"),
                            const_cast<char*>(key.entry.c_str()));
        if (!key.simPin)
            g_hash_table_insert(table_, const_cast<char*>("user"),
                                const_cast<char*>(key.user.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }

private:
    GHashTable* table_;
};

std::mutex stateMutex;
Clock::time_point missingUntil{};

void markMissing() {
    std::lock_guard lock(stateMutex);
    missingUntil = Clock::now() + kMissingFor;
}

// Whether a call failed because the keyring did not answer (then it counts as missing), as
// opposed to a refusal of this one item.
void noteFailure(GError* error) {
    if (!error) return;
    if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR) markMissing();
    g_error_free(error);
}

}  // namespace

bool available() {
    {
        std::lock_guard lock(stateMutex);
        if (Clock::now() < missingUntil) return false;
    }
    if (!sessionBusNamed()) return false;
    const Bounded bound(kProbeBound);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, bound.get(), &error);
    if (!bus) {
        noteFailure(error);
        markMissing();
        return false;
    }
    // The bus going away later must not end the program, as it would by GLib's default.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer",
        "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(std::chrono::milliseconds(kProbeBound).count()), bound.get(), &error);
    g_object_unref(bus);
    if (!reply) {
        if (error) g_error_free(error);
        markMissing();
        return false;
    }
    g_variant_unref(reply);
    return true;
}

bool store(const ItemKey& key, const std::string& password) {
    if (!available()) return false;
    const Bounded bound(kCallBound);
    const Attributes attributes(key);
    const std::string label =
        "Telvane: " + key.entry + " (" + (key.simPin ? std::string("SIM PIN") : key.user) + ")";
    GError* error = nullptr;
    const gboolean kept =
        secret_password_storev_sync(schema(key), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                    label.c_str(), password.c_str(), bound.get(), &error);
    noteFailure(error);
    return kept != FALSE;
}

std::atomic<unsigned long> unanswered{0};

bool lookup(const ItemKey& key, std::string& password) {
    password.clear();
    if (!available()) {
        ++unanswered;
        return false;
    }
    const Bounded bound(kCallBound);
    const Attributes attributes(key);
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(schema(key), attributes.get(), bound.get(), &error);
    if (error && (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR)) ++unanswered;
    noteFailure(error);
    if (!found) return false;
    password.assign(found);
    secret_password_free(found);  // wipes it
    return true;
}

unsigned long unansweredLookups() { return unanswered.load(); }

bool remove(const ItemKey& key) {
    if (!available()) return false;
    const Bounded bound(kCallBound);
    const Attributes attributes(key);
    GError* error = nullptr;
    (void)secret_password_clearv_sync(schema(key), attributes.get(), bound.get(), &error);
    const bool failed = error != nullptr;
    noteFailure(error);
    return !failed;
}

}  // namespace rasapi::keyring
