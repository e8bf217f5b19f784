# Set-up shared by the benchmark scripts: paths, the picnote binary (built
# in release mode into build-bench when none is given) and the test files.
# Sourced with $here set and the binary, if any, in $picnote.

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
mkdir -p "$work"

. "$here/files.sh"
