/*
 * Reads and stores the data-protection key through libsecret's synchronous password calls. Each
 * call runs on a worker thread under RunWithTimeout, so a keyring service that does not answer
 * blocks the caller only until the time-out. Results come back through shared pointers the worker
 * holds, which stay valid when a worker that timed out is detached and finishes later.
 */
#include "platform/services/SecretServiceKeyStore.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <libsecret/secret.h>
#include <memory>
#include <mutex>
#include <thread>

namespace qvpn {

namespace {

const SecretSchema* KeySchema() {
    // Secrets are matched on this schema name plus one string attribute, purpose, which Load and
    // Save both set to kPurpose; the null entry ends the attribute list.
    static const SecretSchema schema = {
        "com.quorilan.vpn.ProtectionKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

const char kPurpose[] = "data-protection";

// Runs `work` on a thread of its own and waits at most `timeoutMs`; a call still running then is
// cancelled and left to finish on its own. False on time-out.
bool RunWithTimeout(const std::function<void(GCancellable*)>& work, int timeoutMs) {
    // The worker shares this state, so the cancellable, mutex and flag outlive this call when the
    // worker is detached.
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        GCancellable* cancellable = g_cancellable_new();
        ~State() { g_object_unref(cancellable); }
    };
    auto state = std::make_shared<State>();
    // The work is copied into shared storage because a detached worker may still run it after the
    // caller's function object is gone.
    auto job = std::make_shared<std::function<void(GCancellable*)>>(work);
    std::thread worker([state, job] {
        (*job)(state->cancellable);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->finished = true;
        state->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mutex);
    bool finished =
        state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->finished; });
    lock.unlock();
    if (finished) {
        worker.join();
        return true;
    }
    // A cancelled call normally returns at once; one that does not is left to end on its own.
    g_cancellable_cancel(state->cancellable);
    // After the cancel the worker gets one more second: it is joined if it finishes, otherwise
    // detached so the caller can return.
    lock.lock();
    finished = state->done.wait_for(lock, std::chrono::milliseconds(1000), [&] { return state->finished; });
    lock.unlock();
    if (finished)
        worker.join();
    else
        worker.detach();
    return false;
}

} // namespace

// A time-out or any GError reads as Unavailable, and a null secret with no error as Missing; this
// store never reports Refused.
SecretKeyStore::Result SecretServiceKeyStore::Load(std::string& key) {
    auto found = std::make_shared<std::string>();
    auto result = std::make_shared<Result>(Result::Unavailable);
    bool answered = RunWithTimeout(
        [found, result](GCancellable* cancellable) {
            GError* error = nullptr;
            gchar* secret =
                secret_password_lookup_sync(KeySchema(), cancellable, &error, "purpose", kPurpose, nullptr);
            if (error) {
                g_error_free(error);
                *result = Result::Unavailable;
            } else if (!secret) {
                *result = Result::Missing;
            } else {
                found->assign(secret);
                *result = Result::Found;
                secret_password_free(secret);
            }
        },
        m_nTimeoutMs);
    if (!answered)
        return Result::Unavailable;
    if (*result == Result::Found)
        key = *found;
    return *result;
}

bool SecretServiceKeyStore::Save(const std::string& key) {
    auto stored = std::make_shared<bool>(false);
    // The key is copied so that a worker outliving a time-out still reads valid text.
    auto text = std::make_shared<std::string>(key);
    bool answered = RunWithTimeout(
        [stored, text](GCancellable* cancellable) {
            GError* error = nullptr;
            *stored = secret_password_store_sync(KeySchema(), SECRET_COLLECTION_DEFAULT,
                                                 "Quorilan VPN data protection key", text->c_str(),
                                                 cancellable, &error, "purpose", kPurpose, nullptr);
            if (error)
                g_error_free(error);
        },
        m_nTimeoutMs);
    // A Save that timed out counts as failed even if the worker stores the key later.
    return answered && *stored;
}

} // namespace qvpn
