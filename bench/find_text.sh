#!/usr/bin/env bash
# Benchmark of /f's comparison: 3000 GIFs, each with an 18 KB comment of
# mixed-case ASCII words, and 3000 with words in German and Greek letters,
# searched for a string found nowhere (every byte of every comment is
# folded), side by side with cat and grep -i over the same files. A script
# to run by hand, not a test:
#
#   bench/find_text.sh [path/to/picnote] [path/to/an/older/picnote]
#
# With a second binary each search is also timed with it, and the table
# shows the ratio of the two. The files are made in $BENCH_DIR/find-text
# (default /tmp/picnote-bench) when missing. RUNS sets the timed runs (7).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
picnote=${1:-}
older=${2:-}
work=${BENCH_DIR:-/tmp/picnote-bench}/find-text
runs=${RUNS:-7}
command -v hyperfine >/dev/null || { echo "bench: needs hyperfine" >&2; exit 1; }

if [ -z "$picnote" ]; then
  picnote=$repo/build-bench/picnote
  [ -f "$repo/build-bench/CMakeCache.txt" ] ||
    cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release \
      -DPICNOTE_TESTS=OFF >/dev/null
  cmake --build "$repo/build-bench" -j"$(nproc)" --target picnote >/dev/null
fi

if [ ! -f "$work/done" ]; then
  echo "making the comment files in $work ..."
  rm -rf "$work" && mkdir -p "$work/ascii" "$work/letters"
  python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
def gif(text):
    out = bytearray(b'GIF89a' + bytes([1, 0, 1, 0, 0, 0, 0]) + b'\x21\xfe')
    for i in range(0, len(text), 255):
        out += bytes([len(text[i:i + 255])]) + text[i:i + 255]
    return bytes(out + b'\x00\x3b')
for kind, letters, count in (
        ('ascii', 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ', 3000),
        ('letters', 'abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00df'
                    '\u03c3\u03af\u03c5\u03c6\u03bf\u03c2\u03a3\u038a', 2000)):
    rng = random.Random(kind)
    words = [''.join(rng.choice(letters) for _ in range(rng.randint(2, 9)))
             for _ in range(2000)]
    for n in range(3000):
        text = ' '.join(rng.choice(words) for _ in range(count)).encode()
        open(f'{work}/{kind}/{n:04}.gif', 'wb').write(gif(text))
PY
  touch "$work/done"
fi

# median NAME COMMAND: the median wall time in milliseconds.
median() {
  hyperfine -N -i --style none --warmup 1 --runs "$runs" \
    --export-json "$work/$1.json" "$2" >/dev/null 2>&1
  python3 -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$work/$1.json"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cd "$work"
for kind in ascii letters; do
  t_cat=$(median "cat-$kind" "sh -c 'cat $kind/*.gif'")
  t_grep=$(median "grep-$kind" "sh -c 'grep -ci NEEDLEX $kind/*.gif'")
  printf '%-40s %9s ms\n' "cat $kind/*.gif" "$t_cat"
  printf '%-40s %9s ms  %sx cat\n' "grep -ci NEEDLEX $kind/*.gif" "$t_grep" \
    "$(ratio "$t_grep" "$t_cat")"
  for search in NEEDLEX 'GRÜSSE'; do
    t=$(median "find-$kind" "$picnote -q /f '$kind/*.gif' $search")
    note="$(ratio "$t" "$t_cat")x cat, $(ratio "$t" "$t_grep")x grep -i"
    if [ -n "$older" ]; then
      t_old=$(median "older-$kind" "$older -q /f '$kind/*.gif' $search")
      note+=", $(ratio "$t" "$t_old")x the older binary ($t_old ms)"
    fi
    printf '%-40s %9s ms  %s\n' "picnote /f '$kind/*.gif' $search" "$t" "$note"
  done
done
