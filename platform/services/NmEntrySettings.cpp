/*
 * Translates between a RAS phonebook entry and a NetworkManager PPTP VPN profile held as a nested
 * settings map. FromEntry builds a new profile from an entry, ToEntry rebuilds an entry from a
 * profile's settings, and ForDial adjusts a profile's settings for one dial. Entry fields with no
 * NetworkManager setting are kept as decimal strings in the profile's user data and read back by
 * ToEntry, while the settings NetworkManager itself holds override them. The D-Bus types must be
 * registered before any map is marshalled, so the builders call RegisterTypes first.
 */
#include "platform/services/NmEntrySettings.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QUuid>

#include <cstring>

namespace qvpn {

namespace {

// Where the entry fields without a NetworkManager setting are kept (NetworkManager's user data).
const char kOptionsKey[] = "quorilan-vpn.ras.options";
const char kOptions2Key[] = "quorilan-vpn.ras.options2";
const char kRedialCountKey[] = "quorilan-vpn.ras.redial-count";
const char kRedialPauseKey[] = "quorilan-vpn.ras.redial-pause";

// The not-saved flag: NetworkManager asks an agent for the password at every activation.
const char kPasswordNotSaved[] = "2";

// A string dictionary may still be marshalled or already converted; both are read, and a missing
// key gives an empty map.
NmStringMap StringMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<NmStringMap>(value.value<QDBusArgument>());
    return value.value<NmStringMap>();
}

DWORD Number(const NmStringMap& data, const char* key, DWORD fallback) {
    // A missing, empty or non-numeric value, or one outside the range of uint, yields `fallback`.
    bool ok = false;
    uint value = data.value(key).toUInt(&ok);
    return ok ? value : fallback;
}

} // namespace

void NmEntrySettings::RegisterTypes() {
    // The static local is initialized once, even with concurrent first callers, so the
    // registrations run a single time.
    static const bool registered = [] {
        qDBusRegisterMetaType<NmStringMap>();
        qDBusRegisterMetaType<NmSettingsMap>();
        // The agent's slots name the type by its alias; QtDBus looks parameters up by name.
        qRegisterMetaType<NmSettingsMap>("qvpn::NmSettingsMap");
        return true;
    }();
    (void)registered;
}

NmSettingsMap NmEntrySettings::FromEntry(const QString& idUtf8, const RASENTRYA& entry) {
    RegisterTypes();
    NmSettingsMap s;
    // A fresh random UUID on every call gives each created profile its own identity; with
    // autoconnect off, the profile comes up only when activated.
    s["connection"] = QVariantMap{{"id", idUtf8},
                                  {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                  {"type", "vpn"},
                                  {"autoconnect", false}};

    NmStringMap data;
    // The gateway is written only when it is non-empty and passes IsSafeAddress; otherwise the
    // profile has no gateway key until ForDial sets one.
    if (entry.szLocalPhoneNumber[0] && IsSafeAddress(entry.szLocalPhoneNumber))
        data["gateway"] = QString::fromLatin1(entry.szLocalPhoneNumber);
    // Optional encryption: MPPE when the server offers it, not required.
    data["require-mppe"] =
        entry.dwEncryptionType == ET_Optional || entry.dwEncryptionType == 0 ? "no" : "yes";
    // Either flag alone is enough; ToEntry reads refuse-pap back as both flags, so an entry with
    // only RASEO_RequireCHAP returns with RASEO_RequireEncryptedPw as well.
    if (entry.dwfOptions & (RASEO_RequireEncryptedPw | RASEO_RequireCHAP)) {
        // CHAP, MS-CHAP and MS-CHAPv2 stay allowed; clear-text PAP and EAP are refused.
        data["refuse-pap"] = "yes";
        data["refuse-eap"] = "yes";
    }
    data["password-flags"] = kPasswordNotSaved;
    s["vpn"] = QVariantMap{{"service-type", kPptpService}, {"data", QVariant::fromValue(data)}};

    // never-default is true unless the entry has RASEO_RemoteDefaultGateway, so by default the VPN
    // does not take the default route.
    s["ipv4"] = QVariantMap{{"method", "auto"},
                            {"never-default", (entry.dwfOptions & RASEO_RemoteDefaultGateway) == 0}};
    s["ipv6"] = QVariantMap{{"method", "ignore"}};

    NmStringMap user;
    // The raw option words are kept whole, so bits with no NetworkManager setting survive a round
    // trip through ToEntry.
    user[kOptionsKey] = QString::number(entry.dwfOptions);
    user[kOptions2Key] = QString::number(entry.dwfOptions2);
    user[kRedialCountKey] = QString::number(entry.dwRedialCount);
    user[kRedialPauseKey] = QString::number(entry.dwRedialPause);
    s["user"] = QVariantMap{{"data", QVariant::fromValue(user)}};
    return s;
}

NmStringMap NmEntrySettings::VpnData(const NmSettingsMap& settings) {
    return StringMap(settings.value("vpn").value("data"));
}

bool NmEntrySettings::ToEntry(const NmSettingsMap& settings, RASENTRYA& entry) {
    const QVariantMap vpn = settings.value("vpn");
    // Only VPN profiles of the PPTP plugin map to an entry; for any other profile this returns
    // false with `entry` unchanged.
    if (settings.value("connection").value("type").toString() != "vpn" ||
        vpn.value("service-type").toString() != kPptpService)
        return false;
    const NmStringMap data = VpnData(settings);
    const NmStringMap user = StringMap(settings.value("user").value("data"));

    // Zeroing first leaves every field not set below at zero and keeps the copied strings
    // terminated.
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    DWORD options = Number(user, kOptionsKey, 0);
    // What NetworkManager holds wins over what we noted at creation: a user may have changed it.
    bool defaultGateway = !settings.value("ipv4").value("never-default").toBool();
    // A missing never-default reads as false, so such a profile counts as routing through the
    // gateway.
    options =
        defaultGateway ? options | RASEO_RemoteDefaultGateway : options & ~DWORD(RASEO_RemoteDefaultGateway);
    bool chapOnly = data.value("refuse-pap") == "yes";
    // Example: stored options with RASEO_RequireCHAP and a profile without refuse-pap come back
    // with both of these bits cleared.
    options = chapOnly ? options | RASEO_RequireEncryptedPw | RASEO_RequireCHAP
                       : options & ~DWORD(RASEO_RequireEncryptedPw | RASEO_RequireCHAP);
    entry.dwfOptions = options;
    // A profile without these user-data keys falls back to RASEO2_DontNegotiateMultilink and to
    // zero redials and pause.
    entry.dwfOptions2 = Number(user, kOptions2Key, RASEO2_DontNegotiateMultilink);
    entry.dwRedialCount = Number(user, kRedialCountKey, 0);
    entry.dwRedialPause = Number(user, kRedialPauseKey, 0);
    QByteArray gateway = data.value("gateway").toLatin1();
    // A gateway longer than RAS_MaxPhoneNumber characters is dropped, not cut, leaving the field
    // empty; the zeroing above supplies the terminator.
    if (gateway.size() <= RAS_MaxPhoneNumber)
        memcpy(entry.szLocalPhoneNumber, gateway.constData(), static_cast<size_t>(gateway.size()));
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    strcpy(entry.szDeviceType, RASDT_Vpn);
    entry.dwType = RASET_Vpn;
    // FromEntry writes "no" for ET_Optional or 0, so an entry written with encryption type 0 reads
    // back as ET_Optional.
    entry.dwEncryptionType = data.value("require-mppe") == "yes" ? DWORD(1) : DWORD(ET_Optional);
    entry.dwVpnStrategy = VS_PptpFirst;
    return true;
}

NmSettingsMap NmEntrySettings::ForDial(NmSettingsMap settings, const QString& gateway, const QString& user,
                                       const QString& domain) {
    RegisterTypes();
    // The settings come in by value and the changed copy is returned, so the caller's map stays as
    // it was.
    NmStringMap data = VpnData(settings);
    data["gateway"] = gateway;
    // An empty user or domain removes the key rather than storing an empty string, so a value
    // already in the profile is not kept.
    if (user.isEmpty())
        data.remove("user");
    else
        data["user"] = user;
    if (domain.isEmpty())
        data.remove("domain");
    else
        data["domain"] = domain;
    // Forced whatever the profile holds, so NetworkManager asks the agent for the password at this
    // activation.
    data["password-flags"] = kPasswordNotSaved;
    QVariantMap vpn = settings.value("vpn");
    vpn["data"] = QVariant::fromValue(data);
    // Any secrets in the copied settings are dropped, so none are sent with the update.
    vpn.remove("secrets");
    settings["vpn"] = vpn;
    return settings;
}

bool NmEntrySettings::IsSafeAddress(const std::string& address) {
    if (address.empty() || address.size() > 253 || address.front() == '-' || address.front() == '.')
        return false;
    for (char c : address)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '.'))
            return false;
    return true;
}

} // namespace qvpn
