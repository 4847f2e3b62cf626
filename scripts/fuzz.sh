#!/usr/bin/env bash
# Builds the libFuzzer programs with clang into build-fuzz/ (or $QRD_FUZZ_BUILD_DIR) and
# runs each for SECONDS (default 60) from its seeds in fuzz/corpus/NAME/. Prints the
# executions of each; fails when any program reports a finding (its input is kept in
# build-fuzz/findings/). Extra cmake arguments go in $QRD_FUZZ_CMAKE_ARGS.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
seconds=${1:-60}
shift || true
dir=${QRD_FUZZ_BUILD_DIR:-build-fuzz}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for source in fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        names+=("${name#fuzz_}")
    done
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQRD_FUZZ=ON -DQRD_BUILD_TESTS=OFF -DQRD_BUILD_GUI=OFF ${QRD_FUZZ_CMAKE_ARGS:-} >/dev/null
# The payload generators run instrumented during the build; they keep what they allocate.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" -j "$(nproc)" \
    --target $(printf 'fuzz_%s ' "${names[@]}")

mkdir -p "$dir/findings"
failed=()
for name in "${names[@]}"; do
    # New inputs go to a scratch folder; the seeds in the repository stay as written.
    scratch="$dir/corpus/$name"
    mkdir -p "$scratch" "fuzz/corpus/$name"
    log="$dir/fuzz_$name.log"
    set +e
    "$dir/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/findings/$name-" \
        "$scratch" "fuzz/corpus/$name" >"$log" 2>&1
    result=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz_$name: ${runs:-?} executions in ${seconds} s, exit $result"
    if [ "$result" -ne 0 ]; then
        failed+=("$name")
        grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -20 || true
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: findings in ${failed[*]} (see $dir/fuzz_NAME.log and $dir/findings/)" >&2
    exit 1
fi
