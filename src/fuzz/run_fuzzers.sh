#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time from the seed
# corpora, as many at once as there are cores. Fails when any target reports
# a crash, a sanitizer finding, a leak, a timeout or running out of memory
# (libFuzzer then exits non-zero and leaves the input in OUT/artifacts).
# Usage: run_fuzzers.sh BUILD_DIR [SECONDS] [CORPUS]
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work/artifacts"
bash "$here/make_seeds.sh" "$work/seeds" ${3:+"$3"}

# Every run writes its files afresh: memory-backed scratch space is faster.
# The targets' scratch directories go into one of the run's own, removed at
# the end even when a target aborted and left its directory behind.
scratch_base=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && scratch_base=/dev/shm
TMPDIR=$(mktemp -d "$scratch_base/picnote-fuzz-run.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# fuzz_one TARGET: one bounded run; the corpus it grows stays in the build.
fuzz_one() {
  local target=$1 seeds=$work/seeds/gif
  case $target in
    create_text_fuzz) seeds=$work/seeds/text ;;
    key_parser_fuzz) seeds=$work/seeds/keys ;;
    safe_text_fuzz) seeds=$work/seeds/safe ;;
    names_fuzz) seeds=$work/seeds/names ;;
    xmp_properties_fuzz) seeds=$work/seeds/xmp ;;
    set_from_fuzz) seeds=$work/seeds/records ;;
  esac
  mkdir -p "$work/corpus/$target"
  if "$build/$target" -seed=1 -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$target-" \
    "$work/corpus/$target" "$seeds" >"$work/$target.log" 2>&1; then
    echo "fuzz: $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
      "$work/$target.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz: $target FAILED; the end of its log:"
    tail -n 60 "$work/$target.log"
    return 1
  fi
}

targets=()
for exe in "$build"/*_fuzz; do targets+=("$(basename "$exe")"); done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets in $build" >&2
  exit 1
fi

export build seconds work
export -f fuzz_one
if ! printf '%s\n' "${targets[@]}" |
  xargs -P "$(nproc)" -I{} bash -c 'fuzz_one "$1"' _ {}; then
  echo "fuzz: findings in $work/artifacts" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no finding"
