#!/usr/bin/env bash
# Builds the engine and its tests on their own with AddressSanitizer and UndefinedBehaviorSanitizer
# (any finding fails the run) and runs the engine tests. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/install-deps.sh"
build_dir=${BRIVON_SANITIZE_BUILD_DIR:-$root/build-engine-sanitize}
cmake -S "$root/tests/engine/standalone" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DBRIVON_ENGINE_SANITIZE=ON
cmake --build "$build_dir" --parallel "$(nproc)"
cd "$build_dir"
# allocator_may_return_null: an absurd size asked of new (std::nothrow) gives null, as it does
# without ASan, instead of ending the run; options given in ASAN_OPTIONS come after and win.
export ASAN_OPTIONS=allocator_may_return_null=1:${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest -L engine --output-on-failure --parallel "$(nproc)" "$@"
