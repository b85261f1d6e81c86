#!/usr/bin/env bash
# Installs what is missing, builds Brivon and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/build.sh"
exec "${BRIVON_BUILD_DIR:-$root/build}/bin/brivon" "$@"
