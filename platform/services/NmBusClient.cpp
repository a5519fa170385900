/*
 * Wraps NetworkManager's D-Bus API for the dial-up driver as blocking calls on one bus connection.
 * Every method call goes through Call, which registers the settings types, waits up to its
 * time-out and records the reply's error name and message, or clears them on success, so ErrorName
 * and Unreachable describe only the most recent call. Listings walk the object paths
 * NetworkManager returns and fetch each object in turn, capped at kMaxConnections. Lookups that
 * skip unreadable objects clear the error afterwards, so only a failure of the listing itself
 * reaches the caller.
 */
#include "platform/services/NmBusClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

namespace qvpn {

namespace {

const char kSettingsPath[] = "/org/freedesktop/NetworkManager/Settings";
const char kSettings[] = "org.freedesktop.NetworkManager.Settings";
const char kSettingsConnection[] = "org.freedesktop.NetworkManager.Settings.Connection";
const char kManagerPath[] = "/org/freedesktop/NetworkManager";
const char kActive[] = "org.freedesktop.NetworkManager.Connection.Active";
const char kProperties[] = "org.freedesktop.DBus.Properties";
// Update2's flag for a change kept in memory, leaving the stored profile alone.
const uint kUpdateInMemory = 0x2;
// A profile listing past this is not a user's machine any more.
const int kMaxConnections = 4096;

// Properties.Get and GetAll hand each value back wrapped in a D-Bus variant; this takes out the
// inner value and passes any other value through unchanged.
QVariant Unwrap(const QVariant& value) {
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// An array of object paths may arrive still marshalled as a QDBusArgument or already converted;
// both forms are read, and a value of neither kind gives an empty list.
QList<QDBusObjectPath> Paths(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

} // namespace

QDBusMessage NmBusClient::Call(const QString& path, const QString& interface, const QString& method,
                               const QList<QVariant>& arguments, int timeoutMs) {
    // QtDBus must know the settings types before a settings map can be marshalled as an argument
    // or read from a reply; RegisterTypes does that work only once.
    NmEntrySettings::RegisterTypes();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(arguments);
    // Blocks the calling thread until the reply or the time-out; a time-out comes back as an error
    // reply, which Unreachable counts as no answer.
    QDBusMessage reply = m_bus.call(call, QDBus::Block, timeoutMs);
    // Each call overwrites the recorded outcome, so a success after a failure leaves ErrorName
    // empty.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_errorName = reply.errorName();
        m_errorMessage = reply.errorMessage();
    } else {
        m_errorName.clear();
        m_errorMessage.clear();
    }
    return reply;
}

bool NmBusClient::Unreachable() const {
    static const QStringList kNoAnswer = {
        "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout",
        "org.freedesktop.DBus.Error.Disconnected"};
    // An error outside this list still counts as no answer when the bus connection itself has
    // dropped; an empty error name, meaning the last call succeeded, is never unreachable.
    return kNoAnswer.contains(m_errorName) || (!m_errorName.isEmpty() && !m_bus.isConnected());
}

QString NmBusClient::Owner() const {
    // Asks the bus daemon directly rather than through Call, so the recorded error of the last
    // NetworkManager call is left as it was; any failure, including the 3-second time-out, gives
    // an empty name.
    if (!m_bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "GetNameOwner");
    call.setArguments({QString(kService)});
    QDBusMessage reply = m_bus.call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).toString();
}

QString NmBusClient::FindConnection(const QString& id) {
    QDBusMessage reply = Call(kSettingsPath, kSettings, "ListConnections", {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QList<QDBusObjectPath> paths = Paths(reply.arguments().at(0));
    int seen = 0;
    for (const QDBusObjectPath& path : paths) {
        // Each profile costs one GetSettings round trip, so the walk stops after kMaxConnections
        // profiles and a match beyond them is not found.
        if (++seen > kMaxConnections)
            break;
        NmSettingsMap settings;
        // The first profile whose connection id equals `id` wins; a profile whose settings cannot
        // be read is skipped as not matching.
        if (GetSettings(path.path(), settings) && settings.value("connection").value("id").toString() == id)
            return path.path();
    }
    // A skipped profile leaves its GetSettings error recorded; clearing it lets the caller tell no
    // such profile (empty path, empty ErrorName) from a failed ListConnections (empty path, error
    // set).
    m_errorName.clear();
    return {};
}

bool NmBusClient::GetSettings(const QString& connectionPath, NmSettingsMap& settings) {
    QDBusMessage reply = Call(connectionPath, kSettingsConnection, "GetSettings", {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    settings = qdbus_cast<NmSettingsMap>(reply.arguments().at(0).value<QDBusArgument>());
    return true;
}

QString NmBusClient::AddConnection(const NmSettingsMap& settings) {
    // Gives the new profile's object path; an error reply or an empty reply gives an empty string,
    // with the error left in ErrorName.
    QDBusMessage reply = Call(kSettingsPath, kSettings, "AddConnection", {QVariant::fromValue(settings)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).value<QDBusObjectPath>().path();
}

bool NmBusClient::Update(const QString& connectionPath, const NmSettingsMap& settings) {
    // Update replaces the profile's settings and saves them, unlike UpdateInMemory below.
    return Call(connectionPath, kSettingsConnection, "Update", {QVariant::fromValue(settings)}).type() ==
           QDBusMessage::ReplyMessage;
}

bool NmBusClient::UpdateInMemory(const QString& connectionPath, const NmSettingsMap& settings) {
    // Update2 takes the settings, the flags and an empty dictionary of extra arguments; the
    // reply's own results are ignored and only its type is checked.
    return Call(connectionPath, kSettingsConnection, "Update2",
                {QVariant::fromValue(settings), kUpdateInMemory, QVariantMap()})
               .type() == QDBusMessage::ReplyMessage;
}

bool NmBusClient::RegisterAgent(const QString& identifier) {
    // Registers the bus connection this client calls from as a secret agent under `identifier`, so
    // NetworkManager sends its secret requests to that connection.
    return Call("/org/freedesktop/NetworkManager/AgentManager", "org.freedesktop.NetworkManager.AgentManager",
                "Register", {identifier})
               .type() == QDBusMessage::ReplyMessage;
}

QString NmBusClient::Activate(const QString& connectionPath) {
    // Passes "/" for the device and for the specific object, leaving NetworkManager to choose
    // them, and allows 30 seconds instead of the default 10.
    QDBusMessage reply =
        Call(kManagerPath, kService, "ActivateConnection",
             {QVariant::fromValue(QDBusObjectPath(connectionPath)), QVariant::fromValue(QDBusObjectPath("/")),
              QVariant::fromValue(QDBusObjectPath("/"))},
             30000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).value<QDBusObjectPath>().path();
}

bool NmBusClient::Deactivate(const QString& activePath) {
    // Takes the active-connection path that Activate returned, not the profile's path.
    return Call(kManagerPath, kService, "DeactivateConnection",
                {QVariant::fromValue(QDBusObjectPath(activePath))})
               .type() == QDBusMessage::ReplyMessage;
}

bool NmBusClient::Property(const QString& path, const QString& interface, const QString& name,
                           QVariant& value) {
    QDBusMessage reply = Call(path, kProperties, "Get", {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    value = Unwrap(reply.arguments().at(0));
    return true;
}

bool NmBusClient::ActiveConnections(std::vector<NmActiveConnection>& connections) {
    // The output is cleared first, so on failure the caller sees an empty list.
    connections.clear();
    QVariant value;
    if (!Property(kManagerPath, kService, "ActiveConnections", value))
        return false;
    int seen = 0;
    // Connections that end between the listing and their GetAll are skipped, as are paths past
    // kMaxConnections.
    for (const QDBusObjectPath& path : Paths(value)) {
        if (++seen > kMaxConnections)
            break;
        NmActiveConnection c;
        if (Active(path.path(), c))
            connections.push_back(std::move(c));
    }
    // As in FindConnection, a skipped connection's error must not make the whole listing look
    // failed.
    m_errorName.clear();
    return true;
}

bool NmBusClient::Active(const QString& activePath, NmActiveConnection& connection) {
    QDBusMessage reply = Call(activePath, kProperties, "GetAll", {QString(kActive)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().at(0).value<QDBusArgument>());
    // An object missing Id or State is treated as gone; Type is optional and reads as an empty
    // string when absent.
    if (!properties.contains("Id") || !properties.contains("State"))
        return false;
    connection.path = activePath;
    connection.id = Unwrap(properties.value("Id")).toString();
    connection.type = Unwrap(properties.value("Type")).toString();
    connection.state = Unwrap(properties.value("State")).toUInt();
    return true;
}

} // namespace qvpn
