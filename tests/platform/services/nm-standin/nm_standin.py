#!/usr/bin/python3
"""A stand-in for the parts of NetworkManager's D-Bus interface that the dial-up driver calls,
scripted per test by a JSON file. It records every call as a JSON line in its log, and every stored
profile as sorted "setting.key=value" lines in profile-<n>.txt beside the log, so a test can check
what reached it. It never writes a secret anywhere.

Script keys: "activation" (success, login-failed, plugin-missing, no-base, service-failed, hold),
"password" (what the secret agent must answer), "connections" (profiles present at start),
"active" (active connections present at start: id, type, state, number).
"""

import argparse
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
SETTINGS = NM + ".Settings"
SETTINGS_PATH = NM_PATH + "/Settings"
CONNECTION = SETTINGS + ".Connection"
ACTIVE = NM + ".Connection.Active"
VPN = NM + ".VPN.Connection"
AGENTS = NM + ".AgentManager"
PROPS = "org.freedesktop.DBus.Properties"

# NMVpnConnectionState, NMActiveConnectionState and the reasons the scripts use.
VPN_PREPARE, VPN_NEED_AUTH, VPN_CONNECT, VPN_IP_CONFIG, VPN_ACTIVATED, VPN_FAILED, VPN_DISCONNECTED = range(1, 8)
AC_ACTIVATING, AC_ACTIVATED, AC_DEACTIVATING, AC_DEACTIVATED = range(1, 5)
REASON_NONE, REASON_USER, REASON_START_FAILED, REASON_LOGIN_FAILED = 1, 2, 8, 10


def plain(value):
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte)):
        return int(value)
    return str(value)


def typed_settings(settings):
    """A profile from the script as D-Bus values: texts, booleans, and a{ss} for dictionaries."""
    out = dbus.Dictionary({}, signature="sa{sv}")
    for name, section in settings.items():
        d = dbus.Dictionary({}, signature="sv")
        for key, value in section.items():
            if isinstance(value, bool):
                d[key] = dbus.Boolean(value)
            elif isinstance(value, int):
                d[key] = dbus.UInt32(value)
            elif isinstance(value, dict):
                d[key] = dbus.Dictionary(value, signature="ss")
            else:
                d[key] = dbus.String(value)
        out[name] = d
    return out


class Log:
    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(path)

    def write(self, record):
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, sort_keys=True) + "\n")

    def profile(self, number, settings):
        lines = []
        for name, section in plain(settings).items():
            for key, value in section.items():
                if isinstance(value, dict):
                    for k, v in value.items():
                        lines.append("%s.%s.%s=%s" % (name, key, k, v))
                else:
                    lines.append("%s.%s=%s" % (name, key, json.dumps(value) if isinstance(value, bool) else value))
        tmp = os.path.join(self.folder, "profile-%d.tmp" % number)
        with open(tmp, "w", encoding="utf-8") as f:
            f.write("\n".join(sorted(lines)) + "\n")
        os.replace(tmp, os.path.join(self.folder, "profile-%d.txt" % number))


class Props(dbus.service.Object):
    """org.freedesktop.DBus.Properties over a dict of interface -> name -> value."""

    def properties(self):
        return {}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        props = self.properties().get(str(interface), {})
        if str(name) not in props:
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        return props[str(name)]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties().get(str(interface), {}), signature="sv")


class Profile(dbus.service.Object):
    def __init__(self, nm, number, settings):
        self.path = "%s/%d" % (SETTINGS_PATH, number)
        super().__init__(nm.bus, self.path)
        self.nm, self.number, self.settings = nm, number, settings
        nm.log.profile(number, settings)

    @dbus.service.method(CONNECTION, in_signature="", out_signature="a{sa{sv}}")
    def GetSettings(self):
        self.nm.log.write({"call": "GetSettings", "path": self.path})
        return self.settings

    @dbus.service.method(CONNECTION, in_signature="a{sa{sv}}", out_signature="")
    def Update(self, settings):
        self.nm.log.write({"call": "Update", "path": self.path})
        self.settings = settings
        self.nm.log.profile(self.number, settings)

    @dbus.service.method(CONNECTION, in_signature="a{sa{sv}}ua{sv}", out_signature="a{sv}")
    def Update2(self, settings, flags, args):
        self.nm.log.write({"call": "Update2", "path": self.path, "flags": int(flags),
                           "data": plain(settings.get("vpn", {}).get("data", {}))})
        self.settings = settings
        self.nm.log.profile(self.number, settings)
        return dbus.Dictionary({}, signature="sv")


class ActiveConnection(Props):
    def __init__(self, nm, number, profile_path, conn_id, conn_type="vpn", state=AC_ACTIVATING):
        self.path = "%s/ActiveConnection/%d" % (NM_PATH, number)
        super().__init__(nm.bus, self.path)
        self.nm, self.profile_path, self.id, self.type = nm, profile_path, conn_id, conn_type
        self.state, self.vpn_state = state, (VPN_ACTIVATED if state == AC_ACTIVATED else VPN_PREPARE)

    def properties(self):
        return {ACTIVE: {"Id": dbus.String(self.id), "Uuid": dbus.String("uuid-" + self.id),
                         "Type": dbus.String(self.type), "State": dbus.UInt32(self.state),
                         "Vpn": dbus.Boolean(self.type == "vpn"),
                         "Connection": dbus.ObjectPath(self.profile_path or "/")},
                VPN: {"VpnState": dbus.UInt32(self.vpn_state), "Banner": dbus.String("")}}

    @dbus.service.signal(VPN, signature="uu")
    def VpnStateChanged(self, state, reason):
        pass

    @dbus.service.signal(ACTIVE, signature="uu")
    def StateChanged(self, state, reason):
        pass

    def vpn(self, state, reason=REASON_NONE):
        self.vpn_state = state
        self.nm.log.write({"event": "vpn-state", "path": self.path, "state": state, "reason": reason})
        self.VpnStateChanged(dbus.UInt32(state), dbus.UInt32(reason))

    def active(self, state, reason=REASON_NONE):
        self.state = state
        self.StateChanged(dbus.UInt32(state), dbus.UInt32(reason))
        if state == AC_DEACTIVATED:
            self.nm.drop(self)


class Settings(dbus.service.Object):
    def __init__(self, nm):
        super().__init__(nm.bus, SETTINGS_PATH)
        self.nm = nm

    @dbus.service.method(SETTINGS, in_signature="", out_signature="ao")
    def ListConnections(self):
        self.nm.log.write({"call": "ListConnections"})
        return dbus.Array([dbus.ObjectPath(p.path) for p in self.nm.profiles], signature="o")

    @dbus.service.method(SETTINGS, in_signature="a{sa{sv}}", out_signature="o")
    def AddConnection(self, settings):
        self.nm.log.write({"call": "AddConnection", "id": str(settings["connection"]["id"])})
        return dbus.ObjectPath(self.nm.add_profile(settings).path)


class AgentManager(dbus.service.Object):
    def __init__(self, nm):
        super().__init__(nm.bus, NM_PATH + "/AgentManager")
        self.nm = nm

    @dbus.service.method(AGENTS, in_signature="s", out_signature="", sender_keyword="sender")
    def Register(self, identifier, sender=None):
        self.nm.log.write({"call": "Register", "identifier": str(identifier)})
        self.nm.agent = str(sender)


class Manager(Props):
    def __init__(self, bus, log, script):
        self.bus, self.log, self.script = bus, log, script
        super().__init__(bus, NM_PATH)
        self.profiles, self.active_list, self.agent = [], [], None
        self.next_profile, self.next_active = 1, 1
        self.settings = Settings(self)
        self.agents = AgentManager(self)
        for settings in script.get("connections", []):
            self.add_profile(typed_settings(settings))
        for a in script.get("active", []):
            self.next_active = max(self.next_active, a["number"] + 1)
            self.active_list.append(ActiveConnection(self, a["number"], None, a["id"], a.get("type", "vpn"),
                                                     a.get("state", AC_ACTIVATED)))

    def add_profile(self, settings):
        profile = Profile(self, self.next_profile, settings)
        self.next_profile += 1
        self.profiles.append(profile)
        return profile

    def drop(self, ac):
        if ac in self.active_list:
            self.active_list.remove(ac)
            ac.remove_from_connection()

    def properties(self):
        return {NM: {"ActiveConnections": dbus.Array([dbus.ObjectPath(a.path) for a in self.active_list],
                                                     signature="o"),
                     "Version": dbus.String("1.42.4-standin")}}

    @dbus.service.method(NM, in_signature="ooo", out_signature="o")
    def ActivateConnection(self, connection, device, specific):
        self.log.write({"call": "ActivateConnection", "connection": str(connection), "device": str(device)})
        mode = self.script.get("activation", "success")
        if mode == "plugin-missing":
            raise dbus.exceptions.DBusException(
                "The VPN service 'org.freedesktop.NetworkManager.pptp' was not installed.",
                name=NM + ".ConnectionNotAvailable")
        if mode == "no-base":
            raise dbus.exceptions.DBusException("Could not find source connection.", name=NM + ".UnknownConnection")
        profile = next(p for p in self.profiles if p.path == str(connection))
        ac = ActiveConnection(self, self.next_active, profile.path, str(profile.settings["connection"]["id"]))
        self.next_active += 1
        self.active_list.append(ac)
        # The first state goes out before the reply, as NetworkManager's may.
        ac.active(AC_ACTIVATING)
        ac.vpn(VPN_PREPARE)
        GLib.idle_add(self.ask_secrets, ac, profile)
        return dbus.ObjectPath(ac.path)

    def ask_secrets(self, ac, profile):
        ac.vpn(VPN_NEED_AUTH)
        if self.script.get("activation") == "service-failed":
            self.fail(ac, REASON_START_FAILED)
            return False
        agent = self.bus.get_object(self.agent, "/org/freedesktop/NetworkManager/SecretAgent",
                                    introspect=False) if self.agent else None
        if agent is None:
            self.fail(ac, 9)
            return False
        # Whether the agent keeps its password to the right profile and the right asker.
        self.probe(agent, profile)
        agent.GetSecrets(profile.settings, dbus.ObjectPath(profile.path), "vpn", dbus.Array([], signature="s"),
                         dbus.UInt32(1), dbus_interface=NM + ".SecretAgent", timeout=10,
                         reply_handler=lambda secrets: self.got_secrets(ac, secrets),
                         error_handler=lambda error: self.no_secrets(ac, error))
        return False

    def probe(self, agent, profile):
        try:
            agent.GetSecrets(profile.settings, dbus.ObjectPath(SETTINGS_PATH + "/999"), "vpn",
                             dbus.Array([], signature="s"), dbus.UInt32(1), dbus_interface=NM + ".SecretAgent",
                             timeout=10)
            self.log.write({"event": "probe", "asker": "nm", "path": "other", "answered": True})
        except dbus.exceptions.DBusException as e:
            self.log.write({"event": "probe", "asker": "nm", "path": "other", "answered": False,
                            "error": e.get_dbus_name()})
        try:
            agent.GetSecrets(profile.settings, dbus.ObjectPath(profile.path), "vpn", dbus.Array([], signature="s"),
                             dbus.UInt32(1 | 2), dbus_interface=NM + ".SecretAgent", timeout=10)
            self.log.write({"event": "probe", "asker": "nm", "path": "own-new", "answered": True})
        except dbus.exceptions.DBusException as e:
            self.log.write({"event": "probe", "asker": "nm", "path": "own-new", "answered": False,
                            "error": e.get_dbus_name()})
        stranger = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
        try:
            stranger.get_object(self.agent, "/org/freedesktop/NetworkManager/SecretAgent", introspect=False).GetSecrets(
                profile.settings, dbus.ObjectPath(profile.path), "vpn", dbus.Array([], signature="s"),
                dbus.UInt32(1), dbus_interface=NM + ".SecretAgent", timeout=10)
            self.log.write({"event": "probe", "asker": "stranger", "path": "own", "answered": True})
        except dbus.exceptions.DBusException as e:
            self.log.write({"event": "probe", "asker": "stranger", "path": "own", "answered": False,
                            "error": e.get_dbus_name()})
        finally:
            stranger.close()

    def got_secrets(self, ac, secrets):
        password = str(plain(secrets).get("vpn", {}).get("secrets", {}).get("password", ""))
        right = password == self.script.get("password", "")
        self.log.write({"event": "secrets", "answered": True, "right": right})
        mode = self.script.get("activation", "success")
        if not right or mode == "login-failed":
            ac.vpn(VPN_CONNECT)
            self.fail(ac, REASON_LOGIN_FAILED)
            return
        if mode == "hold":
            ac.vpn(VPN_CONNECT)
            return
        ac.vpn(VPN_CONNECT)
        ac.vpn(VPN_IP_CONFIG)
        ac.vpn(VPN_ACTIVATED)
        ac.active(AC_ACTIVATED)

    def no_secrets(self, ac, error):
        self.log.write({"event": "secrets", "answered": False, "error": error.get_dbus_name()})
        self.fail(ac, 9)

    def fail(self, ac, reason):
        ac.vpn(VPN_FAILED, reason)
        ac.active(AC_DEACTIVATED, reason)

    @dbus.service.method(NM, in_signature="o", out_signature="")
    def DeactivateConnection(self, active):
        self.log.write({"call": "DeactivateConnection", "path": str(active)})
        ac = next((a for a in self.active_list if a.path == str(active)), None)
        if ac is None:
            raise dbus.exceptions.DBusException("The connection was not active.", name=NM + ".ConnectionNotActive")
        ac.vpn(VPN_DISCONNECTED, REASON_USER)
        ac.active(AC_DEACTIVATED, REASON_USER)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as f:
        script = json.load(f)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    log = Log(args.log)
    manager = Manager(bus, log, script)
    name = dbus.service.BusName(NM, bus, do_not_queue=True)
    log.write({"event": "ready"})
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del name, manager
    return 0


if __name__ == "__main__":
    sys.exit(main())
