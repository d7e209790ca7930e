#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 60),
# starting from its committed seed corpus (and its dictionary of tokens,
# tests/fuzz/FUZZER.dict, where there is one). New inputs go to a scratch folder;
# an input that breaks an invariant is kept in BUILD/fuzz-findings.
#
#   bash tests/fuzz/run_fuzzers.sh [SECONDS] [FUZZER ...]
set -euo pipefail
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${RAYLUME_FUZZ_BUILD:-$root/build-fuzz}

CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRAYLUME_FUZZ=ON -DRAYLUME_TESTS=OFF >/dev/null
cmake --build "$build"

fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
  fuzzers=(parse_photon_count_fuzz parse_real_option_fuzz reference_command_line_fuzz vadi_command_line_fuzz
           find_prescription_fuzz reference_trace_fuzz prescription_trace_fuzz path_reader_fuzz design_file_fuzz
           facet_table_fuzz)
fi

findings="$build/fuzz-findings"
mkdir -p "$findings"
failed=0
for fuzzer in "${fuzzers[@]}"; do
  if [ ! -x "$build/tests/fuzz/$fuzzer" ]; then
    echo "$fuzzer: not built here (design_file_fuzz and facet_table_fuzz need toml++), left out"
    continue
  fi
  scratch=$(mktemp -d)
  log="$build/$fuzzer.log"
  dictionary=()
  [ -f "$root/tests/fuzz/$fuzzer.dict" ] && dictionary=(-dict="$root/tests/fuzz/$fuzzer.dict")
  if "$build/tests/fuzz/$fuzzer" "${dictionary[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$fuzzer-" "$scratch" "$root/tests/fuzz/corpus/$fuzzer" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$fuzzer: ok, $runs inputs in ${seconds} s"
  else
    echo "$fuzzer: FAILED, see $log and $findings"
    tail -n 30 "$log"
    failed=1
  fi
  rm -rf "$scratch"
done
exit $failed
