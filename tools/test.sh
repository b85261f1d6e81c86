#!/usr/bin/env bash
# Installs what is missing, builds Brivon and runs every test (extra arguments go to ctest).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/build.sh"
# The sign-in tests' OpenID provider: its npm packages exactly as the lockfile pins them.
provider="$root/tests/app/auth/provider"
if ! cmp -s "$provider/package-lock.json" "$provider/node_modules/.brivon-lock"; then
  (cd "$provider" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$provider/package-lock.json" "$provider/node_modules/.brivon-lock"
fi
cd "${BRIVON_BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "$(nproc)" "$@"
