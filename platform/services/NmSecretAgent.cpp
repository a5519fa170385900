/*
 * Answers NetworkManager's secret-agent calls from a map of passwords keyed by connection object
 * path, filled by Offer and emptied by Withdraw. SetPeer fixes the one bus name whose GetSecrets
 * calls get an answer. A mutex serializes access to the peer and the map between the public
 * methods and the D-Bus slot. Each stored or copied password is overwritten with NULs before it is
 * replaced or released.
 */
#include "platform/services/NmSecretAgent.h"

#include <QDBusMessage>

#include <algorithm>

namespace qvpn {

namespace {

const char kNoSecrets[] = "org.freedesktop.NetworkManager.SecretAgent.NoSecrets";
// NetworkManager asks for new secrets after the ones given failed: we have no others, and giving
// the same again would only repeat the failed login.
const uint kRequestNew = 0x2;

// Clears the bytes in place, so the old password is not left in the string's buffer when it is
// reassigned or freed.
void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
}

} // namespace

NmSecretAgent::~NmSecretAgent() {
    for (auto& [path, password] : m_passwords)
        Wipe(password);
}

void NmSecretAgent::SetPeer(const QString& uniqueName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peer = uniqueName;
}

void NmSecretAgent::Offer(const QString& connectionPath, const std::string& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] creates an empty slot for a new path; an existing password is wiped before it is
    // overwritten.
    std::string& kept = m_passwords[connectionPath];
    Wipe(kept);
    kept = password;
}

void NmSecretAgent::Withdraw(const QString& connectionPath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_passwords.find(connectionPath);
    if (it == m_passwords.end())
        return;
    Wipe(it->second);
    m_passwords.erase(it);
}

NmSettingsMap NmSecretAgent::GetSecrets(const NmSettingsMap&, const QDBusObjectPath& connectionPath,
                                        const QString& settingName, const QStringList&, uint flags) {
    std::string password;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_passwords.find(connectionPath.path());
        // message() is valid only for a D-Bus call, which is why calledFromDBus() is tested first.
        known = calledFromDBus() && !m_peer.isEmpty() && message().service() == m_peer &&
                settingName == "vpn" && (flags & kRequestNew) == 0 && it != m_passwords.end();
        // The password is copied under the lock, so a Withdraw running at the same time cannot
        // wipe it while the reply is built.
        if (known)
            password = it->second;
    }
    if (!known) {
        sendErrorReply(kNoSecrets, "no secrets for this connection");
        return {};
    }
    NmStringMap secrets{{"password", QString::fromUtf8(password.data(), static_cast<int>(password.size()))}};
    Wipe(password);
    NmSettingsMap reply;
    reply["vpn"] = QVariantMap{{"secrets", QVariant::fromValue(secrets)}};
    return reply;
}

// No request is ever held pending, so there is nothing to cancel.
void NmSecretAgent::CancelGetSecrets(const QDBusObjectPath&, const QString&) {}

// Nothing is ever saved: the password lives only for one dial.
void NmSecretAgent::SaveSecrets(const NmSettingsMap&, const QDBusObjectPath&) {}

// Passwords leave the map only through Withdraw, never at NetworkManager's request.
void NmSecretAgent::DeleteSecrets(const NmSettingsMap&, const QDBusObjectPath&) {}

} // namespace qvpn
