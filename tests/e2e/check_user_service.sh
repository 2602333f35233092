#!/bin/sh
# Installs the build into a scratch root and checks the headless user service: under
# lib/systemd/user, running the installed binary headless, restarted on failure, and not enabled.
set -eu
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /opt/ovramac-check > /dev/null
unit="$root/opt/ovramac-check/lib/systemd/user/ovramac.service"
grep -qx 'ExecStart=/opt/ovramac-check/bin/ovramac --headless' "$unit"
grep -qx 'Restart=on-failure' "$unit"
test -x "$root/opt/ovramac-check/bin/ovramac"
if find "$root" -name '*.wants' | grep -q .; then
    echo "the service is enabled by the install" >&2
    exit 1
fi
