#pragma once
// The NetworkManager calls the dial-up driver makes, each a blocking D-Bus call with a bounded
// time, on the driver's own connection to the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set).

#include "platform/services/NmEntrySettings.h"

#include <QDBusConnection>
#include <QString>

#include <vector>

namespace qvpn {

struct NmActiveConnection {
    QString path;
    QString id;   // UTF-8, as NetworkManager holds it
    QString type; // "vpn" for a VPN
    uint state = 0;
};

class NmBusClient {
public:
    static constexpr const char* kService = "org.freedesktop.NetworkManager";
    static constexpr const char* kActivePrefix = "/org/freedesktop/NetworkManager/ActiveConnection/";

    explicit NmBusClient(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // The unique bus name of NetworkManager; empty when it is not on the bus.
    QString Owner() const;

    // The outcome of the last call: empty on success, else the D-Bus error name and its message.
    QString ErrorName() const { return m_errorName; }
    QString ErrorMessage() const { return m_errorMessage; }
    // The last call got no answer at all (no bus, no NetworkManager, or out of time).
    bool Unreachable() const;

    // The profile whose id is `id`; empty when none (or on failure, see ErrorName).
    QString FindConnection(const QString& id);
    bool GetSettings(const QString& connectionPath, NmSettingsMap& settings);
    QString AddConnection(const NmSettingsMap& settings);
    bool Update(const QString& connectionPath, const NmSettingsMap& settings);
    // Applies `settings` in memory only: the stored profile stays as it was.
    bool UpdateInMemory(const QString& connectionPath, const NmSettingsMap& settings);
    bool RegisterAgent(const QString& identifier);
    // The new active connection's path; empty when refused.
    QString Activate(const QString& connectionPath);
    bool Deactivate(const QString& activePath);
    bool ActiveConnections(std::vector<NmActiveConnection>& connections);
    // One active connection; false when it is gone.
    bool Active(const QString& activePath, NmActiveConnection& connection);

private:
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments, int timeoutMs = kTimeoutMs);
    bool Property(const QString& path, const QString& interface, const QString& name, QVariant& value);

    static constexpr int kTimeoutMs = 10000;

    QDBusConnection m_bus;
    QString m_errorName;
    QString m_errorMessage;
};

} // namespace qvpn
