#!/usr/bin/env bash
# Lists every #include in app/ that reaches a folder its own folder may not include (the table
# below; docs/development.md draws it) and fails when there is one. Includes that resolve to no
# file of app/ (Qt, the engine, the UI engine) are not checked.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../app"

base="state l10n storage theme links model"
services="media project render audio platform settings net osc auth analytics library output notifications show"
screens="editor home wizard export live shell settings/screen notifications/screen signin stations"

# What each folder may include besides itself; "*": any folder.
table=". *
state
l10n state
storage state
theme state l10n
links state l10n
model state l10n
widgets $base $services"
for folder in $services; do table+=$'\n'"$folder $base $services"; done
for folder in $screens; do table+=$'\n'"$folder *"; done

find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort > "${TMPDIR:-/tmp}/brivon-layers-files.$$"
trap 'rm -f "${TMPDIR:-/tmp}/brivon-layers-files.$$"' EXIT

grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . | sed 's|^\./||' |
awk -v table="$table" -v files="${TMPDIR:-/tmp}/brivon-layers-files.$$" '
  # The folder a path of app/ belongs to: its first one, or the screen folder inside settings/ and
  # notifications/.
  function folder(path,   parts, n) {
    n = split(path, parts, "/")
    if (n == 1) return "."
    if (n > 2 && parts[2] == "screen" && (parts[1] == "settings" || parts[1] == "notifications"))
      return parts[1] "/screen"
    return parts[1]
  }
  # "a/b/../c.h" as "a/c.h"; empty when it climbs out of app/.
  function normal(path,   parts, n, i, out, depth) {
    n = split(path, parts, "/"); depth = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "." || parts[i] == "") continue
      if (parts[i] == "..") { if (depth == 0) return ""; depth--; continue }
      kept[++depth] = parts[i]
    }
    out = kept[1]
    for (i = 2; i <= depth; i++) out = out "/" kept[i]
    return out
  }
  BEGIN {
    while ((getline line < files) > 0) exists[line] = 1
    n = split(table, rows, "\n")
    for (i = 1; i <= n; i++) {
      m = split(rows[i], words, " ")
      known[words[1]] = 1
      for (j = 2; j <= m; j++) may[words[1], words[j]] = 1
    }
  }
  {
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    included = rest; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
    from = folder(file)
    if (!(from in known)) { unknown[from] = 1; next }
    if ((from, "*") in may) next
    dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
    target = normal(dir "/" included)
    if (!(target in exists)) target = normal(included)
    if (!(target in exists)) next
    to = folder(target)
    if (to == from || (from, to) in may) next
    printf "app/%s:%s: %s may not include %s (\"%s\")\n", file, line, from, to, included
    broken++
  }
  END {
    for (f in unknown) {
      printf "app/%s: a folder the layer table of tools/check-layers.sh does not name\n", f
      broken++
    }
    if (broken) { printf "%d include(s) break the layers of app/\n", broken > "/dev/stderr"; exit 1 }
    print "layers of app/: every include allowed"
  }'
