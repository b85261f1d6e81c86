#!/usr/bin/env bash
# Installs what is missing, builds Brivon and runs every test (extra arguments go to ctest).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/build.sh"
# The sign-in tests' OpenID provider.
bash "$root/tools/install-test-provider.sh"
cd "${BRIVON_BUILD_DIR:-$root/build}"
# No test reaches the system's D-Bus, where the system's avahi-daemon would announce on the real
# network: the DNS-SD tests start their own daemon and bus in a private network namespace.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket
# Tests spend much of their time waiting on servers, windows and timers: twice as many as there
# are cores keep the cores busy (every test passes so on a busy machine: tools/test-under-load.sh).
ctest --output-on-failure --parallel "$(( $(nproc) * 2 ))" "$@"
