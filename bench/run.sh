#!/bin/bash
# Times vncat's ZIP catalog (key-script mode, saved with F3) against unzip -l
# on the same archives, counts the instructions of both with callgrind and
# measures their peak memory.
#
#   bench/run.sh              build release in build/release and run
#   BUILD_DIR=dir bench/run.sh   use (and build) another build directory
#   RUNS=10 bench/run.sh      fewer timed runs
#
# Needs hyperfine, unzip, valgrind, python3 and GNU time (/usr/bin/time).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build/release}
RUNS=${RUNS:-30}

for tool in hyperfine unzip valgrind python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

# Release build of vncat (only what changed is rebuilt).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target vncat -j"$(nproc)" >/dev/null
VNCAT=$BUILD_DIR/vncat

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# The archives: 500 and 20,000 small members with fixed dates, and 5 MB of
# bytes holding no "P" at all, so no end record can be found.
python3 - <<'PY'
import random, zipfile
for count, name in ((500, 'M500.ZIP'), (20000, 'M20000.ZIP')):
    with zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as z:
        for i in range(1, count + 1):
            info = zipfile.ZipInfo(f'DIR{i % 10}/FILE{i:05d}.TXT', (1994 + i % 30, i % 12 + 1, i % 28 + 1, i % 24, i % 60, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, f'member {i}\n' * (i % 9 + 1))
data = random.Random(1).randbytes(5 * 1024 * 1024).replace(b'P', b'Q')
open('NOEND.ZIP', 'wb').write(data)
PY
# F3 as an xterm sends it: the catalog is saved to ARCLIST.TXT here.
# Enter through the pages (13 at the most with 500 members listed), then F3.
printf '\r\r\r\r\r\r\r\r\r\r\r\r\r\eOR' >F3.KEY

ARCHIVES=(M500.ZIP M20000.ZIP NOEND.ZIP)
declare -A VN_TIME UZ_TIME VN_INSN UZ_INSN VN_RSS UZ_RSS

# Both programs exit non-zero on the file with no end record; that is
# expected and does not stop the measurement.
. "$ROOT/bench/common.sh"

for a in "${ARCHIVES[@]}"; do
    echo "== $a ($(stat -c %s "$a") bytes)"
    hyperfine --warmup 5 --runs "$RUNS" --ignore-failure --export-json "$a.json" --style basic \
        -n "vncat /$a" "$VNCAT /$a <F3.KEY >/dev/null 2>&1" \
        -n "unzip -l $a" "unzip -l $a >/dev/null 2>&1"
    VN_TIME[$a]=$(Median "$a.json" 0)
    UZ_TIME[$a]=$(Median "$a.json" 1)
    VN_INSN[$a]=$(Instructions F3.KEY "$VNCAT" "/$a")
    UZ_INSN[$a]=$(Instructions /dev/null unzip -l "$a")
    VN_RSS[$a]=$(PeakKb F3.KEY "$VNCAT" "/$a")
    UZ_RSS[$a]=$(PeakKb /dev/null unzip -l "$a")
done

echo
printf '%-11s %11s %11s %6s %13s %13s %6s %9s %9s\n' archive 'vncat ms' 'unzip ms' ratio \
    'vncat insn' 'unzip insn' ratio 'vncat KB' 'unzip KB'
for a in "${ARCHIVES[@]}"; do
    python3 - "$a" "${VN_TIME[$a]}" "${UZ_TIME[$a]}" "${VN_INSN[$a]}" "${UZ_INSN[$a]}" \
        "${VN_RSS[$a]}" "${UZ_RSS[$a]}" <<'PY'
import sys
a, vt, ut, vi, ui, vr, ur = sys.argv[1], *map(float, sys.argv[2:])
print(f'{a:<11} {vt * 1e3:11.2f} {ut * 1e3:11.2f} {vt / ut:6.2f} {vi:13.0f} {ui:13.0f} {vi / ui:6.2f} '
      f'{vr:9.0f} {ur:9.0f}')
PY
done
if [ -f ARCLIST.TXT ]; then echo "(ARCLIST.TXT written: $(wc -l <ARCLIST.TXT) lines)"; fi
