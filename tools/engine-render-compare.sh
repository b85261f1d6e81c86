#!/usr/bin/env bash
# Renders the benchmark scene with the engine of this tree and with that of an earlier commit, on
# 1 and 8 threads, cold and warm, and reports the largest channel difference; fails above 1.
# Extra arguments go to engine_render_compare.
#   bash tools/engine-render-compare.sh COMMIT [--tolerance=N --threads=1,8 ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=${1:?usage: engine-render-compare.sh COMMIT [engine_render_compare options]}
shift
# The shared folder lies beside the main checkout, one level further up from a worktree.
shared=$root/../shared
[ -d "$shared/bench" ] || shared=$root/../../shared
scene=${BRIVON_BENCH_SCENE:-$shared/bench/typical-scene.json}
media=${BRIVON_BENCH_MEDIA:-/tmp/brivon-bench}
build_dir=${BRIVON_BUILD_DIR:-$root/build}
ref_dir=${BRIVON_REFERENCE_BUILD_DIR:-$root/build-render-reference}
[ -d "$media/library" ] || bash "$(dirname "$scene")/make-media.sh" "$media" >/dev/null
cmake --build "$build_dir" --parallel 4 --target brivon_engine engine_render_compare
# The reference engine from the commit's files alone, in a tree of its own.
rm -rf "$ref_dir/src"
mkdir -p "$ref_dir/src"
git -C "$root" archive "$base" engine | tar -x -C "$ref_dir/src"
cat > "$ref_dir/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(BrivonReferenceEngine LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_subdirectory(engine)
CMAKE
cmake -S "$ref_dir/src" -B "$ref_dir/out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ref_dir/out" --parallel 4 --target brivon_engine
"$build_dir/bin/engine_render_compare" "$scene" "$media" --reference="$ref_dir/out/bin/libbrivon_engine.so" \
  --engine="$build_dir/bin/libbrivon_engine.so" "$@"
