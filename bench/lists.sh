#!/usr/bin/env bash
# Benchmarks of the options for scripts: a run over 10,000 small GIFs whose
# names come from a list (--files-from, newline- and zero-ended) against the
# same run by pattern, and quiet runs (-q) against the same runs without it.
# A script to run by hand, not a test:
#
#   bench/lists.sh [path/to/picnote]
#
# Test files are made once in $BENCH_DIR (default /tmp/picnote-bench); RUNS
# sets the timed runs per command (7).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
. "$here/common.sh"

kinds=$work/kinds
# flat_folder DIR COUNT: COUNT small GIFs of the four kinds in DIR.
flat_folder() {
  local dir=$1 count=$2 i
  [ "$(find "$dir" -name '*.gif' 2>/dev/null | wc -l)" -eq "$count" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  for ((i = 0; i < count; i++)); do
    cp "$kinds/$((i % 4)).gif" "$dir/$(printf 'pic%05d.gif' "$i")"
  done
}

echo "making the folder in $work (once) ..."
flat=$work/flat10k
flat_folder "$flat" 10000
# The lists, made before the timing: in the order the pattern visits them.
lines=$work/flat10k.lines
zeros=$work/flat10k.zeros
(cd "$work" && "$picnote" -q /i --json 'flat10k/*.gif' | jq -r .file) >"$lines"
tr '\n' '\0' <"$lines" >"$zeros"
[ "$(wc -l <"$lines")" -eq 10000 ] || die "the list holds $(wc -l <"$lines") names"
printf 'machine: %s cores, load average %s\n' "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"

# The untimed shell text run before each timed run (see median_ms).
prepare=:

# run_in_work NAME COMMAND...: median_ms of the command run in $work, its
# output dropped.
run_in_work() {
  local name=$1
  shift
  median_ms "$name" "$prepare" sh -c 'cd "$0" && exec "$@" >/dev/null 2>&1' "$work" "$@"
}

# compare LABEL GOAL NAME_A LABEL_A ARGS_A -- NAME_B LABEL_B ARGS_B: times
# two runs and prints both and the ratio of the second to the first.
compare() {
  local goal=$1 base_name=$2 base_label=$3
  shift 3
  local base=() other=()
  while [ "$1" != -- ]; do base+=("$1"); shift; done
  shift
  local other_name=$1 other_label=$2
  shift 2
  other=("$@")
  local t_base t_other
  t_base=$(run_in_work "$base_name" "${base[@]}")
  row "$base_label" "$t_base" -
  t_other=$(run_in_work "$other_name" "${other[@]}")
  row "$other_label" "$t_other" - \
    "$(ratio "$(wall "$t_other")" "$(wall "$t_base")")x wall, $(ratio "$(cpu "$t_other")" "$(cpu "$t_base")")x cpu"
  echo "  goal: $goal"
}

echo
echo "== a list against a pattern, 10,000 small files ($runs runs: median wall time, mean CPU time)"
compare "the list within 1.1x of the pattern" \
  info_pattern "picnote /i 'flat10k/*.gif'" "$picnote" /i 'flat10k/*.gif' -- \
  info_lines "picnote /i --files-from flat10k.lines" "$picnote" /i --files-from flat10k.lines
compare "the list within 1.1x of the pattern" \
  find_pattern "picnote /f 'flat10k/*.gif' note" "$picnote" /f 'flat10k/*.gif' note -- \
  find_zeros "picnote /f --files-from flat10k.zeros -0 note" "$picnote" /f --files-from flat10k.zeros -0 note
compare "the list within 1.1x of the pattern" \
  json_pattern "picnote /i --json 'flat10k/*.gif'" "$picnote" /i --json 'flat10k/*.gif' -- \
  json_lines "picnote /i --json --files-from flat10k.lines" "$picnote" /i --json --files-from flat10k.lines

echo
echo "== quiet against loud, the same 10,000 files ($runs runs)"
compare "-q no slower" \
  info_loud "picnote /i 'flat10k/*.gif'" "$picnote" /i 'flat10k/*.gif' -- \
  info_quiet "picnote -q /i 'flat10k/*.gif'" "$picnote" -q /i 'flat10k/*.gif'
compare "-q no slower" \
  find_loud "picnote /f 'flat10k/*.gif' note" "$picnote" /f 'flat10k/*.gif' note -- \
  find_quiet "picnote -q /f 'flat10k/*.gif' note" "$picnote" -q /f 'flat10k/*.gif' note
# Each run writes its 10,000 text files afresh: replacing the last run's
# costs the file system more, and by more the more of them wait for the disk.
prepare="rm -rf '$work/notes10k' && mkdir '$work/notes10k' && sync"
compare "-q no slower" \
  extract_loud "picnote /e 'flat10k/*.gif' notes10k/" "$picnote" /e 'flat10k/*.gif' "$work/notes10k/" -- \
  extract_quiet "picnote -q /e 'flat10k/*.gif' notes10k/" "$picnote" -q /e 'flat10k/*.gif' "$work/notes10k/"

# What the runs did, as a check that they did the work alike.
echo
printf '  entries by pattern, by list: %s, %s\n' \
  "$(cd "$work" && "$picnote" -q /i 'flat10k/*.gif' | grep -c colors)" \
  "$(cd "$work" && "$picnote" -q /i --files-from flat10k.lines | grep -c colors)"
printf '  found by pattern, by list: %s, %s\n' \
  "$(cd "$work" && "$picnote" -q /f 'flat10k/*.gif' note | wc -l)" \
  "$(cd "$work" && "$picnote" -q /f --files-from flat10k.zeros -0 note | wc -l)"
