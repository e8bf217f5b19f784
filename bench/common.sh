# Set-up shared by the benchmark scripts: paths, the picnote binary (built
# in release mode into build-bench when none is given) and the test files.
# Sourced with $here set and the binary, if any, in $picnote; a script that
# makes all its own files sets own_files_only=yes first, and the shared ones
# (files.sh) are then not made.

repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/picnote-bench}
runs=${RUNS:-7}

die() { echo "bench: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || die "needs $1 ($2)"; }

need convert "apt-get install imagemagick"
convert -version 2>/dev/null | grep -q ImageMagick || die "convert is not ImageMagick"
need gifsicle "apt-get install gifsicle"

if [ -z "$picnote" ]; then
  picnote=$repo/build-bench/picnote
  [ -f "$repo/build-bench/CMakeCache.txt" ] ||
    cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release \
      -DPICNOTE_TESTS=OFF >/dev/null
  cmake --build "$repo/build-bench" -j"$(nproc)" --target picnote >/dev/null
fi
[ -x "$picnote" ] || die "no picnote binary at $picnote"
# The scripts run it from the folders they make: a path as given is made
# absolute first.
picnote=$(cd "$(dirname "$picnote")" && pwd)/$(basename "$picnote")
mkdir -p "$work"

[ "${own_files_only:-}" = yes ] || . "$here/files.sh"

# ------------------------------------------------------------ timing helpers

# median_ms NAME PREPARE COMMAND...: "WALL CPU", the median wall time of $runs
# runs after one warm-up run (which also brings the files into the page
# cache), in milliseconds, and with hyperfine also the mean CPU time (user +
# system), which a busy machine disturbs less; "-" for it without hyperfine.
# The shell text PREPARE runs before each run, untimed: the create
# benchmarks remove the last run's output there, so that every run creates
# its files afresh instead of paying for the file system's truncation of the
# old ones. A command's exit status does not count: the scripts check what
# the runs did separately.
median_ms() {
  local name=$1 prepare=$2
  shift 2
  if command -v hyperfine >/dev/null 2>&1; then
    hyperfine -N -i --style none --warmup 1 --runs "$runs" \
      --prepare "$(words sh -c "$prepare")" \
      --export-json "$work/$name.json" "$(words "$@")" >/dev/null
    python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"][0]; print("%.1f %.1f" % (r["median"] * 1000, (r["user"] + r["system"]) * 1000))' \
      "$work/$name.json"
  else
    local times=() start end r
    for ((r = 0; r <= runs; r++)); do
      sh -c "$prepare"
      start=$(date +%s%N)
      "$@" >/dev/null 2>&1 || true
      end=$(date +%s%N)
      ((r > 0)) && times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n |
      awk '{ a[NR] = $1 } END { printf "%.1f -\n", a[int((NR + 1) / 2)] / 1000 }'
  fi
}

# words ARG...: the arguments as one command line in single quotes, which
# hyperfine splits back into the same words.
words() {
  local arg line=
  for arg; do line+="'${arg//\'/\'\\\'\'}' "; done
  printf '%s' "$line"
}

# wall TIMES, cpu TIMES: one of the two times median_ms gives.
wall() { echo "${1%% *}"; }
cpu() { echo "${1#* }"; }

# ratio A B: A / B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# row LABEL TIMES PEAK [NOTE]: one line of a table, with the times median_ms
# gave, a peak resident set in KiB (or "-") and a note such as a ratio.
row() {
  set -- "$1" $2 "$3" "${4:-}"
  printf '%-46s %9s ms wall %9s ms cpu %8s KiB' "$1" "$2" "$3" "$4"
  if [ -n "$5" ]; then printf '  %s' "$5"; fi
  echo
}

# make_set DIR FOLDERS PER_FOLDER: the GIFs of the folder $kinds (set by the
# script) in turn under distinct names, in FOLDERS folders of DIR (d0000,
# d0001, ...), or in DIR itself for one.
make_set() {
  python3 - "$kinds" "$@" <<'PY'
import os, sys
kinds_dir, top, folders, per = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
kinds = [open(os.path.join(kinds_dir, n), "rb").read() for n in sorted(os.listdir(kinds_dir))]
i = 0
for f in range(folders):
    d = os.path.join(top, "d%04d" % f) if folders > 1 else top
    os.makedirs(d, exist_ok=True)
    for _ in range(per):
        with open(os.path.join(d, "pic%07d.gif" % i), "wb") as out:
            out.write(kinds[i % len(kinds)])
        i += 1
PY
}
