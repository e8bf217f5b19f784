#!/usr/bin/env bash
# Benchmarks of picnote --in-place and of the pipe filter, side by side with
# cp. A script to run by hand, not a test:
#
#   bench/in_place.sh [path/to/picnote]
#
# As bench/run.sh: the binary defaults to build-bench/picnote (built here in
# release mode), test files are kept in $BENCH_DIR, RUNS sets the runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
. "$here/common.sh"

q() { printf %q "$1"; }

caption='Benchmark comment'
ip=$work/in-place
cp_dir=$work/cp-r
out=$work/out && mkdir -p "$out"

# ------------------------------------------------ in place: many small files

echo "== --in-place over $small_count small files ($runs runs: median wall time, mean CPU time)"
# Each run starts from fresh copies (made untimed), so every file is
# replaced; cp -r writes the same files anew.
in_place_small=("$picnote" /c --in-place "$ip/*.gif" --comment "$caption")
cp_small=(cp -r "$small" "$cp_dir")
t_ip=$(median_ms in_place_small "rm -rf $(q "$ip") && cp -r $(q "$small") $(q "$ip")" "${in_place_small[@]}")
t_cpr=$(median_ms cp_r "rm -rf $(q "$cp_dir")" "${cp_small[@]}")
row "picnote /c --in-place 'small/*.gif' --comment" "$t_ip" "-"
row "cp -r small copy" "$t_cpr" "-"
echo "ratio in place/cp -r:   $(ratio "$(wall "$t_ip")" "$(wall "$t_cpr")")   (goal: at most 3)"
# Run again over files that already hold the caption: each copy is the same
# bytes, and every file is left as it was.
t_same=$(median_ms in_place_same "true" "${in_place_small[@]}")
row "the same again (files left untouched)" "$t_same" "-"
echo "ratio untouched/cp -r:  $(ratio "$(wall "$t_same")" "$(wall "$t_cpr")")"
leftover=$(find "$ip" -name '.*' -type f | wc -l)
echo "check: $leftover hidden files left in $ip; $(find "$ip" -name '*.gif' | wc -l) GIFs"

# ------------------------------------------------------ one large file

echo
echo "== one large file, $(stat -c %s "$big") bytes"
create_big=("$picnote" /c "$big" "$out/out.gif" --comment "$caption")
in_place_big=("$picnote" /c --in-place "$out/ip.gif" --comment "$caption")
filter_big=(sh -c '"$0" /c - - --comment "$1" <"$2" >"$3" 2>/dev/null' "$picnote" "$caption" "$big" "$out/filter.gif")
copy_big=(cp "$big" "$out/cp.gif")
t_create=$(median_ms create_big "rm -f $(q "$out/out.gif")" "${create_big[@]}")
# The file to replace is put back (untimed) before each run: cp over the
# replaced file.
t_in_place=$(median_ms in_place_big "cp $(q "$big") $(q "$out/ip.gif")" "${in_place_big[@]}")
t_filter=$(median_ms filter_big "rm -f $(q "$out/filter.gif")" "${filter_big[@]}")
t_cp=$(median_ms cp_big "rm -f $(q "$out/cp.gif")" "${copy_big[@]}")
# Replacing a file also frees the old one's blocks; cp over an existing
# file (put back the same way) pays that too, in its truncation.
copy_over=(cp "$big" "$out/cp-over.gif")
t_cp_over=$(median_ms cp_over "cp $(q "$big") $(q "$out/cp-over.gif")" "${copy_over[@]}")
row "picnote /c big.gif out.gif --comment" "$t_create" "-"
row "picnote /c --in-place ip.gif --comment" "$t_in_place" "-"
row "picnote /c - - --comment <big.gif >out" "$t_filter" "-"
row "cp big.gif cp.gif" "$t_cp" "-"
row "cp big.gif cp-over.gif (cp-over.gif exists)" "$t_cp_over" "-"
echo "ratio copy/cp:          $(ratio "$(wall "$t_create")" "$(wall "$t_cp")")   (goal: at most 1.5)"
echo "ratio in place/cp over: $(ratio "$(wall "$t_in_place")" "$(wall "$t_cp_over")")   (goal: at most 1.5)"
echo "ratio filter/cp:        $(ratio "$(wall "$t_filter")" "$(wall "$t_cp")")"
cmp -s "$out/out.gif" "$out/filter.gif" &&
  echo "check: the filter's output equals the copy's" ||
  echo "check: the filter's output DIFFERS from the copy's"
cmp -s "$out/out.gif" "$out/ip.gif" &&
  echo "check: the file replaced in place equals the copy" ||
  echo "check: the file replaced in place DIFFERS from the copy"
