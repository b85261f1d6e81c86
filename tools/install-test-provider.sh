#!/usr/bin/env bash
# The sign-in tests' OpenID provider: its npm packages exactly as the lockfile pins them, installed
# again only when the lockfile changed.
set -euo pipefail
provider="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/app/auth/provider"
if ! cmp -s "$provider/package-lock.json" "$provider/node_modules/.brivon-lock"; then
  (cd "$provider" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$provider/package-lock.json" "$provider/node_modules/.brivon-lock"
fi
