#!/bin/sh
# Runs every fuzz target of a fuzz build for a bounded time on its corpus and
# says, per target, how many inputs it ran and what it found.
#   fuzz/run.sh BUILD_DIR SECONDS [JOBS]
# The targets run side by side, JOBS at a time (the processors there are,
# unless told), each for the whole SECONDS. The corpus
# (BUILD_DIR/corpus/<target>, seeded by fuzz/make_seeds.py) grows from run
# to run; an input that crashes, leaks, trips a sanitizer or runs longer
# than 10 s is kept as BUILD_DIR/findings/<target>-*.
set -u
if [ "${1:-}" = --one ]; then
    # One target; its report line goes to findings/<target>.report.
    build=$2 seconds=$3 program=$4
    target=${program##*/fuzz_}
    mkdir -p "$build/corpus/$target"
    log="$build/findings/$target.log"
    "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" >"$log" 2>&1
    code=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    found=$(grep -c 'Test unit written to' "$log")
    echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, $found findings (exit $code)" >"$build/findings/$target.report"
    exit 0
fi
# Absolute: the readers run in a working directory of their own, and the
# fuzzer reads the corpus by its path while they do.
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$build/findings"
rm -f "$build"/findings/*.report
ls "$build"/fuzz/fuzz_* | xargs -P "$jobs" -I '{}' sh "$0" --one "$build" "$seconds" '{}'
status=0
for program in "$build"/fuzz/fuzz_*; do
    target=${program##*/fuzz_}
    report="$build/findings/$target.report"
    if [ ! -f "$report" ]; then
        echo "fuzz_$target: did not run"
        status=1
        continue
    fi
    cat "$report"
    case $(cat "$report") in
    *"(exit 0)") ;;
    *)
        status=1
        tail -n 30 "$build/findings/$target.log"
        ;;
    esac
done
exit $status
