#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a while on a scratch copy of its seed corpus.
#   scripts/fuzz.sh [target...]          (default: every target)
# FUZZ_SECONDS: run time per target (default 60). BUILD_DIR: build folder (default build-fuzz).
# FUZZ_CC, FUZZ_CXX: the compilers (default clang-22, clang++-22). FUZZ_WORK: scratch folder
# (default: a new one under /tmp, removed after a clean run).
# Exits non-zero on any finding: crash, sanitizer report, leak, timeout or out-of-memory. The
# input behind it stays in the scratch folder, whose path is printed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
# An input of any of the targets takes milliseconds; one that takes this long is a hang.
input_timeout=25
rss_limit_mb=2048
all_targets=(fuzz_chunk fuzz_patch_file fuzz_events fuzz_host_operations fuzz_debug_txt
  fuzz_midi_file fuzz_clap fuzz_vst3)
# The LV2 door's atom sequences and state; the Scala readers.
all_targets+=(fuzz_lv2 fuzz_tuning)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="${FUZZ_CC:-clang-22}" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-22}" \
  -DKESTRUNE_FUZZ=ON -DKESTRUNE_TESTS=OFF -DKESTRUNE_BENCHMARKS=OFF -DKESTRUNE_TOOLS=ON
cmake --build "$build" --target "${targets[@]}"
fuzzers=$(cd "$build/tests/fuzz" && pwd)

if [[ -n "${FUZZ_WORK:-}" ]]; then
  work=$FUZZ_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/fuzz-kestrune.XXXXXX)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# All targets at once: each is one process, and the run takes FUZZ_SECONDS however many there are.
pids=()
for t in "${targets[@]}"; do
  rm -rf "${work:?}/$t"
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp tests/fuzz/corpus/"$t"/* "$work/$t/corpus/"
  # Run from the scratch folder, so that nothing the fuzzer writes lands in the repository.
  (cd "$work/$t" && exec "$fuzzers/$t" -max_total_time="$seconds" \
    -timeout="$input_timeout" -rss_limit_mb="$rss_limit_mb" -print_final_stats=1 \
    -artifact_prefix="$work/$t/artifacts/" corpus >"$work/$t.log" 2>&1) &
  pids+=($!)
done

failed=0
summary=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -n 1)
  findings=$(find "$work/$t/artifacts" -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [[ $status -ne 0 || $findings -gt 0 ]]; then
    failed=1
    echo "== $t: FINDING (exit status $status); the log ends:"
    tail -n 60 "$work/$t.log"
    summary+=("$t: FAILED after ${runs:-?} executions; artifacts in $work/$t/artifacts")
  else
    summary+=("$t: ${runs:-?} executions in ${seconds} s, no findings")
  fi
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
if [[ $failed -ne 0 ]]; then
  echo "scratch folder kept: $work"
  exit 1
fi
[[ -n "${FUZZ_WORK:-}" ]] || rm -rf "$work"
