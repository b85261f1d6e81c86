#!/usr/bin/env bash
# Installs what is missing, then configures and builds Brivon in build/ (ccache when present).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/install-deps.sh"
build_dir=${BRIVON_BUILD_DIR:-$root/build}
if [ ! -f "$build_dir/build.ninja" ]; then
  # Optimised, with line tables for backtraces and profiles (-g1): full debug information makes the
  # build about a third slower. Configure a build directory of your own with -g to debug.
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
fi
# BRIVON_WERROR=ON|OFF (CI sets it) turns warnings into errors in an existing build folder too.
if [ -n "${BRIVON_WERROR:-}" ]; then
  cmake -S "$root" -B "$build_dir" -DBRIVON_WERROR="$BRIVON_WERROR" > /dev/null
fi
# BRIVON_JOBS limits the parallel compiles (all cores by default).
cmake --build "$build_dir" --parallel "${BRIVON_JOBS:-$(nproc)}"
