#pragma once
// Our secret agent for NetworkManager: it hands the password of a dial to NetworkManager only for
// the connection profile of that dial, only while the dial runs, and only to NetworkManager itself
// (the bus name that owns its service). Nothing else ever gets an answer.

#include "platform/services/NmEntrySettings.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

#include <map>
#include <mutex>
#include <string>

namespace qvpn {

class NmSecretAgent : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.SecretAgent")

public:
    static constexpr const char* kObjectPath = "/org/freedesktop/NetworkManager/SecretAgent";

    ~NmSecretAgent() override;

    // The bus name whose requests are answered.
    void SetPeer(const QString& uniqueName);
    // Offers `password` for the profile at `connectionPath` until Withdraw.
    void Offer(const QString& connectionPath, const std::string& password);
    void Withdraw(const QString& connectionPath);

public Q_SLOTS:
    Q_SCRIPTABLE qvpn::NmSettingsMap GetSecrets(const qvpn::NmSettingsMap& connection,
                                                const QDBusObjectPath& connectionPath,
                                                const QString& settingName, const QStringList& hints,
                                                uint flags);
    Q_SCRIPTABLE void CancelGetSecrets(const QDBusObjectPath& connectionPath, const QString& settingName);
    Q_SCRIPTABLE void SaveSecrets(const qvpn::NmSettingsMap& connection,
                                  const QDBusObjectPath& connectionPath);
    Q_SCRIPTABLE void DeleteSecrets(const qvpn::NmSettingsMap& connection,
                                    const QDBusObjectPath& connectionPath);

private:
    std::mutex m_mutex;
    QString m_peer;
    std::map<QString, std::string> m_passwords;
};

} // namespace qvpn
