#!/usr/bin/env bash
# Runs the built test suite N times in a row, each run at twice the core count in parallel, while
# a load process of this script's own keeps every core busy: a test that passes here passes on a
# busy machine. Extra arguments go to ctest, so one suspect can be repeated alone:
#   tools/test-under-load.sh 5                        # the whole suite, five times
#   tools/test-under-load.sh 20 -R engine_audio_tests # one test binary, twenty times
#   tools/test-under-load.sh 3 -L account
# Prints the load average and each run's time, and each failing test with its output (also kept
# in the build folder's Testing/under-load/). Exits 0 only when every test of every run passed.
# Build first (bash tools/test.sh, or tools/build.sh); BRIVON_BUILD_DIR picks another build folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() { echo "usage: test-under-load.sh N [ctest arguments]" >&2; exit 2; }
[ $# -ge 1 ] && [[ $1 =~ ^[1-9][0-9]*$ ]] || usage
runs=$1
shift
build=${BRIVON_BUILD_DIR:-$root/build}
[ -f "$build/CTestTestfile.cmake" ] || { echo "test-under-load: no build in $build (run bash tools/build.sh)" >&2; exit 2; }

cores=$(nproc)
results="$build/Testing/under-load"
rm -rf "$results"
mkdir -p "$results"

# The load: one busy loop per core, all in a process group of their own whose leader's id is
# load_pid, so that ending that group ends exactly them.
load_pid=
stop_load() {
    if [ -n "$load_pid" ]; then
        kill -TERM -- "-$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
        load_pid=
    fi
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
setsid bash -c 'for _ in $(seq "$1"); do (while :; do :; done) & done; wait' load "$cores" </dev/null &
load_pid=$!

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
echo "test-under-load: $runs run(s), ctest --parallel $((2 * cores)) $*, $cores busy loops (pid $load_pid)"
echo "test-under-load: load average before: $(loadavg)"

failed_runs=0
for run in $(seq 1 "$runs"); do
    log="$results/run-$run.log"
    start=$(date +%s)
    status=0
    (cd "$build" && ctest --parallel "$((2 * cores))" "$@") >"$log" 2>&1 || status=$?
    seconds=$(( $(date +%s) - start ))
    summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (ctest status $status)")
    echo "run $run/$runs: ${seconds} s, load average $(loadavg): $summary"
    [ "$status" = 0 ] && continue
    failed_runs=$((failed_runs + 1))
    cp "$build/Testing/Temporary/LastTest.log" "$results/run-$run.LastTest.log" 2>/dev/null || true
    # Each failing test with its output, as ctest recorded it.
    if [ -s "$build/Testing/Temporary/LastTestsFailed.log" ]; then
        while IFS= read -r line; do
            name=${line#*:}
            echo "---- run $run: $name failed; its output:"
            awk -v name="$name" '
                /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, "Test: ") + 6) == name { inside = 1; next }
                inside && /^<end of output>$/ { exit }
                inside && started { print "  " $0 }
                inside && !started && /^-+$/ { started = 1 }
            ' "$build/Testing/Temporary/LastTest.log"
        done < "$build/Testing/Temporary/LastTestsFailed.log"
    else
        sed 's/^/  /' "$log"
    fi
done

echo "test-under-load: load average after: $(loadavg)"
if [ "$failed_runs" = 0 ]; then
    echo "test-under-load: every run passed ($runs of $runs)"
else
    echo "test-under-load: $failed_runs of $runs run(s) had failures (logs in $results)"
    exit 1
fi
