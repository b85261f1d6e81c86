#!/usr/bin/env bash
# Fuzzes the scene and output-state readers of the App library with libFuzzer, ASan and UBSan
# for SECONDS (default 120), on all cores. Inputs go up to 256 KiB, room for nesting far past the
# readers' depth limit. Needs clang and libclang-rt-14-dev. Findings land in
# build-json-fuzz/findings; add each one, once mended, to tests/app/model/fixtures/fuzz/ so the
# regular tests replay it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-120}
command -v clang++ >/dev/null || { echo "[fuzz] falta o clang: apt-get install -y clang libclang-rt-14-dev" >&2; exit 1; }
build_dir=${BRIVON_FUZZ_BUILD_DIR:-$root/build-json-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVON_MODEL_FUZZ=ON
# App is instrumented in this build, so only App and the fuzz target are built here.
cmake --build "$build_dir" --parallel "$(nproc)" --target SceneJsonFuzz
corpus="$build_dir/corpus"
mkdir -p "$corpus" "$build_dir/findings"
cp -n "$root"/tests/app/model/fixtures/*.json "$root"/tests/app/model/fixtures/fuzz/* "$corpus/" 2>/dev/null || true
workers=$(nproc)
# As in tools/engine-sanitize.sh: an absurd size asked of new (std::nothrow) gives null.
export ASAN_OPTIONS=allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
echo "[fuzz] SceneJsonFuzz por ${seconds}s em $workers processos" >&2
cd "$build_dir"
./bin/SceneJsonFuzz "$corpus" -dict="$root/tests/app/model/fuzz/scene.dict" -max_total_time="$seconds" \
  -max_len=262144 -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$build_dir/findings/" \
  -jobs="$workers" -workers="$workers"
