#pragma once
// A phonebook entry as a NetworkManager connection profile of the PPTP plugin, and back. The
// password is never part of a profile: it is marked "not saved" and handed over per dial by our
// secret agent. Entry fields NetworkManager has no setting for travel in the profile's user data.

#include "platform/services/RasApi.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace qvpn {

// a{sa{sv}}: setting name -> property -> value.
using NmSettingsMap = QMap<QString, QVariantMap>;
// a{ss}: the plugin's data and secrets.
using NmStringMap = QMap<QString, QString>;

class NmEntrySettings {
public:
    static constexpr const char* kPptpService = "org.freedesktop.NetworkManager.pptp";

    // Registers the D-Bus types above; safe to call more than once.
    static void RegisterTypes();

    // The new profile for `entry` named `idUtf8`, with a fresh UUID.
    static NmSettingsMap FromEntry(const QString& idUtf8, const RASENTRYA& entry);
    // The entry a profile stands for (size field set); false when it is not a PPTP VPN profile.
    static bool ToEntry(const NmSettingsMap& settings, RASENTRYA& entry);
    // `settings` with the server, user and domain of one dial applied; everything else as it was.
    static NmSettingsMap ForDial(NmSettingsMap settings, const QString& gateway, const QString& user,
                                 const QString& domain);

    // The plugin's data of a profile (also when it arrived still marshalled).
    static NmStringMap VpnData(const NmSettingsMap& settings);
    // A server address we hand over: a host name or IPv4 address, letters, digits, '-' and '.'.
    static bool IsSafeAddress(const std::string& address);
};

} // namespace qvpn
