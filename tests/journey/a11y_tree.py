#!/usr/bin/python3
"""What a screen reader learns about a running program, for the journey test.

    a11y_tree.py SESSION_BUS APP [--until REGEX] [--timeout SECONDS]

Asks the accessibility bus announced on SESSION_BUS (org.a11y.Bus, waited for) for the applications
named APP and prints their trees, one line per object: indent, role, name, states, the extents on the
screen (x,y,width,height) and the text, separated by tabs; an empty APP only waits for the bus. With
--until, it waits until the printed tree matches REGEX (Python syntax, multi-line): it asks the
registry for every object event, so each change the program reports makes it look again. Exit
status: 0 printed (and matched), 1 no match before the deadline (the last tree printed), 2 the bus
or the program is not there.
"""

import argparse
import re
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
ROOT = "/org/a11y/atspi/accessible/root"
# AT-SPI state numbers the journey looks at.
STATES = {4: "checked", 8: "enabled", 11: "focusable", 12: "focused", 25: "showing", 30: "visible"}


def accessibility_bus(session_address, timeout):
    session = dbus.bus.BusConnection(session_address)
    control = dbus.Interface(
        session.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus"
    )
    if not control.NameHasOwner("org.a11y.Bus"):
        loop = GLib.MainLoop()
        session.watch_name_owner("org.a11y.Bus", lambda owner: owner and loop.quit())
        GLib.timeout_add(int(timeout * 1000), loop.quit)
        loop.run()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus", introspect=False)
    address = dbus.Interface(launcher, "org.a11y.Bus").GetAddress()
    return dbus.bus.BusConnection(str(address))


def describe(bus, name, path, depth, lines, budget):
    budget[0] -= 1
    if budget[0] < 0:
        raise RuntimeError("tree too large")
    obj = bus.get_object(name, path, introspect=False)
    acc = dbus.Interface(obj, ACCESSIBLE)
    props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
    label = str(props.Get(ACCESSIBLE, "Name", timeout=5))
    role = str(acc.GetRoleName(timeout=5))
    words = acc.GetState(timeout=5)
    bits = int(words[0]) | (int(words[1]) << 32)
    states = ",".join(word for bit, word in sorted(STATES.items()) if bits & (1 << bit))
    try:
        box = dbus.Interface(obj, "org.a11y.atspi.Component").GetExtents(dbus.UInt32(0), timeout=5)
        extents = ",".join(str(int(v)) for v in box)
    except dbus.DBusException:
        extents = ""
    text = ""
    if role in ("text", "password text", "entry"):
        try:
            text = str(dbus.Interface(obj, "org.a11y.atspi.Text").GetText(0, -1, timeout=5))
        except dbus.DBusException:
            pass
    flat = lambda s: s.replace("\t", " ").replace("\n", " ")
    lines.append("%s%s\t%s\t%s\t%s\t%s" % ("  " * depth, role, flat(label), states, extents, flat(text)))
    for child_name, child_path in acc.GetChildren(timeout=5):
        describe(bus, str(child_name), str(child_path), depth + 1, lines, budget)


def snapshot(bus, app):
    """The trees of the applications named `app`; None when there is none."""
    names = dbus.Interface(
        bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus"
    ).ListNames()
    lines = []
    found = False
    for name in names:
        if not name.startswith(":") or name == bus.get_unique_name():
            continue
        try:
            obj = bus.get_object(name, ROOT, introspect=False)
            props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
            if str(props.Get(ACCESSIBLE, "Name", timeout=2)) != app:
                continue
            if str(dbus.Interface(obj, ACCESSIBLE).GetRoleName(timeout=2)) != "application":
                continue
            describe(bus, name, ROOT, 0, lines, [2000])
            found = True
        except (dbus.DBusException, RuntimeError):
            continue  # not an accessible application, or it went away meanwhile
    return "\n".join(lines) + "\n" if found else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("session_bus")
    parser.add_argument("app")
    parser.add_argument("--until")
    parser.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    try:
        bus = accessibility_bus(args.session_bus, args.timeout)
    except dbus.DBusException as e:
        print("no accessibility bus: %s" % e, file=sys.stderr)
        return 2
    if not args.app:
        return 0
    if not args.until:
        tree = snapshot(bus, args.app)
        if tree is None:
            return 2
        sys.stdout.write(tree)
        return 0

    pattern = re.compile(args.until, re.M)
    loop = GLib.MainLoop()
    state = {"tree": None, "matched": False, "dirty": True}

    def look():
        state["dirty"] = False
        state["tree"] = snapshot(bus, args.app)
        if state["tree"] is not None and pattern.search(state["tree"]):
            state["matched"] = True
            loop.quit()

    def changed(*_args, **_kw):
        state["dirty"] = True

    def idle():
        if state["dirty"]:
            look()
        return True

    # Programs report object events only while someone listens for them.
    bus.add_signal_receiver(changed, dbus_interface="org.a11y.atspi.Event.Object")
    bus.add_signal_receiver(changed, dbus_interface="org.a11y.atspi.Event.Window")
    try:
        registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", introspect=False)
        for kind in ("object:", "window:"):
            dbus.Interface(registry, "org.a11y.atspi.Registry").RegisterEvent(
                kind, dbus.Array([], signature="s"), "", timeout=5
            )
    except dbus.DBusException as e:
        print("the registry takes no listener: %s" % e, file=sys.stderr)
    look()
    if not state["matched"]:
        # Looks again after events; the slow tick only covers a program that reports nothing at all.
        GLib.timeout_add(50, idle)
        GLib.timeout_add(1000, lambda: changed() or True)
        GLib.timeout_add(int(args.timeout * 1000), loop.quit)
        loop.run()
    if state["tree"] is None:
        return 2
    sys.stdout.write(state["tree"])
    return 0 if state["matched"] else 1


if __name__ == "__main__":
    sys.exit(main())
