#!/usr/bin/env bash
# Fails when code includes a layer above its own: the framework's window and drawing API
# (platform/framework/winapi) the class layer over it, the libraries without windows (platform
# services, the client's directory, settings and dialer, the updater's engine) the framework, or
# anything in platform/ the programs; the launcher (no windows) includes neither the framework nor Qt
# nor the programs' code. Checks the tree at $1 (default: this one);
# --self-test checks that a small tree breaking each rule is reported, file by file.
set -euo pipefail

if [ "${1:-}" = --self-test ]; then
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    put() { mkdir -p "$tree/$(dirname "$1")" && printf '%s\n' "$2" >"$tree/$1"; }
    put platform/framework/classes/Wnd.h '#pragma once'
    put platform/framework/winapi/Legacy.cpp '#include "platform/framework/Wnd.h"'
    put platform/framework/winapi/Direct.h '  #  include "platform/framework/classes/Wnd.h"'
    put platform/framework/winapi/Fine.cpp '#include "platform/framework/winapi/User.h"'
    put platform/services/Gui.cpp '#include "platform/framework/winapi/User.h"'
    put platform/base/Program.cpp '#include <client/res/ClientResources.h>'
    put client/directory/Combo.cpp '#include "platform/framework/classes/ComboBox.h"'
    put launcher/Window.cpp '#include <QWidget>'
    put launcher/Widgets.cpp '#include <QtWidgets/QMessageBox>'
    put launcher/Dialog.h '#include "platform/framework/winapi/MessageBox.h"'
    put launcher/Client.cpp '#include "client/shell/QuorilanVPNApp.h"'
    put launcher/Seed.cpp '#include "launcher/Seed.h"'
    out=$("$0" "$tree") && { echo "a tree that breaks the layers passed"; exit 1; }
    for hit in winapi/Legacy.cpp:1: winapi/Direct.h:1: services/Gui.cpp:1: base/Program.cpp:1: directory/Combo.cpp:1: \
        launcher/Window.cpp:1: launcher/Widgets.cpp:1: launcher/Dialog.h:1: launcher/Client.cpp:1:; do
        grep -qF "$hit" <<<"$out" || { printf 'not reported: %s\n%s\n' "$hit" "$out"; exit 1; }
    done
    if grep -qE 'Fine.cpp|Seed.cpp' <<<"$out"; then
        printf 'reported an include of its own layer:\n%s\n' "$out"
        exit 1
    fi
    echo "every break reported"
    exit 0
fi

cd "${1:-$(dirname "$0")/..}"

found=0
check() { # <folder> <what it must not include> <extended regex of the included path>
    [ -d "$1" ] || return 0
    local hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($3)[\">]" "$1" || true)
    if [ -n "$hits" ]; then
        printf '%s includes %s:\n%s\n' "$1" "$2" "$hits"
        found=1
    fi
}

# The class layer's headers also by the names they had before the layers had folders.
classes=platform/framework/classes
legacy=$(find "$classes" -maxdepth 1 -name '*.h' -printf '%f\n' 2>/dev/null | sed 's/\./\\./' | paste -sd'|' -)
check platform/framework/winapi "the class layer" "$classes/[^\"]*${legacy:+|platform/framework/($legacy)}"
check platform/base "the dialog framework" 'platform/framework/[^">]*'
check platform/services "the dialog framework" 'platform/framework/[^">]*'
for lib in client/directory client/settings client/dialer updater/engine; do
    check "$lib" "the dialog framework" 'platform/framework/[^">]*'
done
check platform "a program's code" '(client|updater)/[^">]*'
check launcher "the dialog framework, Qt or a program's code" \
    'platform/framework/[^">]*|Qt[A-Za-z]*/[^">]*|Q[A-Z][A-Za-z]*|(client|updater)/[^">]*'

[ $found -eq 0 ] && echo "layers kept"
exit $found
