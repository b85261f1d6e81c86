#!/usr/bin/env bash
# Builds the whole of Brivon (engine, app, host, tools and their tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer (with float-cast-overflow where the compiler has it) in a build folder
# of its own, build-sanitize/, and runs every test under them. Any finding fails the run: each
# sanitizer ends the process at its first report, and at the end this script reads every report
# (ASan's and LSan's also land in files, so one from a child process whose end its test put up
# with still counts; UBSan's are read from the tests' output). Leaks: see LEAKS below.
#
# A cold build of its own and a suite several times slower than the plain one: not part of CI.
# Run it after changes to object lifetimes, threads, buffers or arithmetic on outside input, and
# before a release (docs/development.md). Extra arguments go to ctest:
#   tools/app-sanitize.sh                       # everything
#   tools/app-sanitize.sh -R host_gpu_tests     # one test after the build
# BRIVON_SANITIZE_BUILD_DIR picks the build folder; BRIVON_SANITIZE_JOBS the build's and ctest's
# parallelism (the core count); BRIVON_SANITIZE_TARGETS builds only those targets (with the
# program), for a run of the tests they hold:
#   BRIVON_SANITIZE_TARGETS="kept_edits_tests host_tests" tools/app-sanitize.sh -R 'kept_edits|projects_lock' 
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/install-deps.sh"
build_dir=${BRIVON_SANITIZE_BUILD_DIR:-$root/build-sanitize}
jobs=${BRIVON_SANITIZE_JOBS:-$(nproc)}
logs="$build_dir/sanitizer-logs"

# The options are set before the build, which runs a tool it builds (the effect loops).
# allocator_may_return_null: an absurd size asked of new (std::nothrow) gives null, as it does
# without ASan (see tools/engine-sanitize.sh). log_path: each ASan and LSan report lands in
# $logs (UBSan linked beside ASan by GCC writes to stderr whatever its log_path says).
# ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS given replace the defaults below (the first two
# ASan options and the suppressions stay, and what is given comes after them and wins). Unlike the
# engine's run, no strict_string_checks: libxkbcommon-x11 (every X connection) hands strndup a
# name that is not NUL-terminated, which strndup allows and that option reports.
# LEAKS: checked at the end of every process of the tests that run without a display;
# tools/sanitize/lsan.supp lists the leaks left alone there, each with its reason. Not checked in
# the tests under Xvfb: Mesa's software driver, unloaded before the check runs, leaves blocks
# whose stacks name no library, so that no suppression can be written for them.
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="allocator_may_return_null=1:log_path=$logs/asan:${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$root/tools/sanitize/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"

start=$(date +%s)
# Optimised a little (-O1) for a bearable suite time, with line tables for the reports' stacks.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DBRIVON_SANITIZE=ON > /dev/null
if [ -n "${BRIVON_SANITIZE_TARGETS:-}" ]; then
  read -r -a targets <<< "brivon $BRIVON_SANITIZE_TARGETS"
  cmake --build "$build_dir" --parallel "$jobs" --target "${targets[@]}"
else
  cmake --build "$build_dir" --parallel "$jobs"
fi
built=$(date +%s)

# The sign-in tests' OpenID provider.
bash "$root/tools/install-test-provider.sh"

cd "$build_dir"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket
status=0
# Two groups of tests (see LEAKS above): those without a display check leaks at their end; those
# that run under Xvfb do not. Each group's output is kept for the reading of UBSan's reports.
args=("$@")
# ctest numbers the tests a selection (-L, -R) keeps anew, so the groups are made of the whole
# suite's numbers: those of the tests the selection names.
numbers() { sed -n 's/^ *\([0-9][0-9]*\): Test command: .*xvfb-two-screens\.sh.*/\1/p'; }
selected=$(ctest -N "${args[@]}" | sed -n 's/^ *Test *#[0-9][0-9]*: \(.*\)$/\1/p' | sort)
every=$(ctest -N | sed -n 's/^ *Test *#\([0-9][0-9]*\): \(.*\)$/\2 \1/p' | sort | join - <(echo "$selected") |
  awk '{print $2}' | sort)
all_on_display=$(ctest -N -V | numbers | sort)
on_display=$(comm -12 <(echo "$every") <(echo "$all_on_display") | sort -n)
without_display=$(comm -23 <(echo "$every") <(echo "$all_on_display") | sort -n)
run_group() {
  local name=$1 options=$2 list
  list=$(echo "$3" | paste -sd, -)
  [ -n "$list" ] || return 0
  ASAN_OPTIONS="$ASAN_OPTIONS:$options" ctest --output-on-failure --parallel "$jobs" -I "0,0,0,$list" ||
    status=1
  cp Testing/Temporary/LastTest.log "$logs/../LastTest-$name.log"
}
rm -f "$build_dir"/LastTest-*.log
run_group without-display "" "$without_display"
run_group on-display detect_leaks=0 "$on_display"
finished=$(date +%s)

# A file holds a report when it says ERROR; a WARNING alone (an absurd size refused, as
# allocator_may_return_null asks) is none.
reports=$(grep -l "ERROR: " -r "$logs" | sort || true)
for report in $reports; do
  echo "---- app-sanitize: $report"
  cat "$report"
done
# UBSan's reports, in the output ctest kept of every test (passed ones too).
undefined=$(cat "$build_dir"/LastTest-*.log 2>/dev/null | grep -c "runtime error:" || true)
if [ "$undefined" != 0 ]; then
  echo "---- app-sanitize: undefined behaviour reported in the tests' output:"
  grep -n -A3 "runtime error:" "$build_dir"/LastTest-*.log
fi
count=$(( $(echo "$reports" | grep -c . || true) + undefined ))
[ "$count" = 0 ] || status=1
echo "app-sanitize: build $((built - start)) s, tests $((finished - built)) s, $count sanitizer report(s)" \
  "(logs in $logs)"
if [ "$status" = 0 ]; then
  echo "app-sanitize: passed"
else
  echo "app-sanitize: FAILED"
fi
exit "$status"
