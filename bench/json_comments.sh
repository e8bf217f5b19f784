#!/usr/bin/env bash
# Benchmark of /i --json against /i over files of many tiny comments (each
# comment is looked at twice under --json, once for its form and once for
# its value) and over many small files: the wall time of each, their ratio,
# and the lseek and read calls each makes, counted with strace -c when it
# runs. A script to run by hand, not a test:
#
#   bench/json_comments.sh [path/to/picnote]
#
# The files are made in $BENCH_DIR/json-comments (default
# /tmp/picnote-bench): GIFs of 200,000 and 2,000,000 one-byte comments and a
# folder of 2,000 small GIFs of three comments and three frames. RUNS sets
# the timed runs per command (7). The binary defaults to build-bench/picnote,
# built in release mode when missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
own_files_only=yes
. "$here/common.sh"
need python3 "apt-get install python3"

dir=$work/json-comments
if [ ! -f "$dir/done" ]; then
  echo "making the files in $dir ..."
  rm -rf "$dir" && mkdir -p "$dir/small"
  python3 - "$dir" <<'PY'
import sys
dir = sys.argv[1]
head = b'GIF89a\x01\x00\x01\x00\x00\x00\x00'
image = b'\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00'
for name, count in (('c200k.gif', 200_000), ('c2m.gif', 2_000_000)):
    with open(f'{dir}/{name}', 'wb') as f:
        f.write(head + b'\x21\xfe\x01x\x00' * count + image + b'\x3b')
small = (head + b'\x21\xfe\x05hello\x00' * 3 +
         (b'\x21\xf9\x04\x00\x05\x00\x00\x00' + image) * 3 + b'\x3b')
for i in range(2000):
    with open(f'{dir}/small/s{i:04d}.gif', 'wb') as f:
        f.write(small)
PY
  touch "$dir/done"
fi

# syscalls ARGS...: "LSEEKS READS" of one run of picnote with ARGS (all
# threads), or "- -" without a working strace.
syscalls() {
  if ! strace -qq -e trace=none true >/dev/null 2>&1; then
    echo "- -"
    return
  fi
  strace -f -qq -c -e trace=lseek,read -o "$dir/strace.txt" \
    "$picnote" "$@" >/dev/null
  awk '$NF == "lseek" { l = $4 } $NF == "read" { r = $4 }
       END { printf "%s %s\n", l ? l : 0, r ? r : 0 }' "$dir/strace.txt"
}

# json_rows LABEL ARGS...: the rows of /i ARGS and /i --json ARGS, the second
# with the ratio of its wall time to the first's and the calls of each.
json_rows() {
  local label=$1 t_plain t_json
  shift
  t_plain=$(median_ms "plain" : "$picnote" /i "$@")
  t_json=$(median_ms "json" : "$picnote" /i --json "$@")
  read -r plain_lseeks plain_reads < <(syscalls /i "$@")
  read -r json_lseeks json_reads < <(syscalls /i --json "$@")
  row "picnote /i $label" "$t_plain" - \
    "lseek $plain_lseeks, read $plain_reads"
  row "picnote /i --json $label" "$t_json" - \
    "$(ratio "$(wall "$t_json")" "$(wall "$t_plain")")x /i; lseek $json_lseeks, read $json_reads"
}

echo
echo "== /i --json against /i ($runs runs: median wall time, mean CPU time)"
json_rows "c200k.gif" "$dir/c200k.gif"
json_rows "c2m.gif" "$dir/c2m.gif"
json_rows "-j 1 small/*.gif" -j 1 "$dir/small/*.gif"
echo "  goal: /i --json within a few times /i, with about its calls"
