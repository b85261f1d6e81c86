#!/usr/bin/env bash
# Fuzzes the engine's readers of outside bytes (scene texts, which it also draws, and track-signals
# files) and its geometry functions with libFuzzer, ASan and UBSan: each target for SECONDS
# (default 90). Needs clang and libclang-rt-14-dev. Findings land in build-engine-fuzz/findings;
# add each one, once fixed, to tests/engine/fuzz/regressions/ so the regular tests replay it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-90}
command -v clang++ >/dev/null || { echo "[fuzz] falta o clang: apt-get install -y clang libclang-rt-14-dev" >&2; exit 1; }
build_dir=${BRIVON_FUZZ_BUILD_DIR:-$root/build-engine-fuzz}
CC=clang CXX=clang++ cmake -S "$root/tests/engine/standalone" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVON_ENGINE_SANITIZE=ON -DBRIVON_ENGINE_FUZZ=ON
cmake --build "$build_dir" --parallel "$(nproc)" --target FuzzSceneParse FuzzSignalsParse FuzzGeometry
mkdir -p "$build_dir/findings"
# As in tools/engine-sanitize.sh: an absurd size asked of new (std::nothrow) gives null.
export ASAN_OPTIONS=allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
for pair in FuzzSceneParse:scene FuzzSignalsParse:signals FuzzGeometry:geometry; do
  target=${pair%%:*}
  kind=${pair##*:}
  corpus="$build_dir/corpus/$kind"
  mkdir -p "$corpus"
  cp -n "$root/tests/engine/fuzz/regressions/$kind/"* "$corpus/" 2>/dev/null || true
  dict=()
  [ -f "$root/tests/engine/fuzz/$kind.dict" ] && dict=(-dict="$root/tests/engine/fuzz/$kind.dict")
  echo "[fuzz] $target por ${seconds}s" >&2
  "$build_dir/bin/$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$build_dir/findings/$kind-" -print_final_stats=1
done
