#!/bin/sh
# Runs every fuzz target of a fuzz build for a bounded time on its corpus and
# says, per target, how many inputs it ran and what it found.
#   fuzz/run.sh BUILD_DIR SECONDS
# The corpus (BUILD_DIR/corpus/<target>, seeded by fuzz/make_seeds.py) grows
# from run to run; an input that crashes, leaks, trips a sanitizer or runs
# longer than 10 s is kept as BUILD_DIR/findings/<target>-*.
set -u
# Absolute: the readers run in a working directory of their own, and the
# fuzzer reads the corpus by its path while they do.
build=$(cd "$1" && pwd)
seconds=$2
mkdir -p "$build/findings"
status=0
for program in "$build"/fuzz/fuzz_*; do
    target=${program##*/fuzz_}
    mkdir -p "$build/corpus/$target"
    log="$build/findings/$target.log"
    "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" >"$log" 2>&1
    code=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    found=$(grep -c 'Test unit written to' "$log")
    echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, $found findings (exit $code)"
    if [ "$code" -ne 0 ]; then
        status=1
        tail -n 30 "$log"
    fi
done
exit $status
