#!/bin/bash
# Peak resident memory of vncat --test on RAR archives (goal: under 8 MB,
# 8192 kB, for any archive), the least of 5 runs, with each run's summary
# line: RAR 1.5-4 and RAR 5, stored and packed, small windows and the
# 4 MB window filled, PPMd, a filter, and a RAR 5 window over the limit.
#   - stored members of 64 MB (tests/fixtures/gen_rar.py's writers);
#   - libarchive's test archives (the source package scripts/differential.sh
#     fetches into build/peer-sets): RAR 3 members of 20 MB (LZSS, 4 MB
#     window) and 230 MB (PPMd, then LZSS);
#   - the project's RAR 5 decoder fixtures (1 MB solid window, ARM filter);
#   - RAR 5 members coded as literals (bench/rar5_literals.py): 8 MB into a
#     4 MB window in blocks of 64 KB and of 1 MB, and 40 MB into a 32 MB
#     window (not tested: over the window limit).
# A ZIP fixture is measured beside them, as the floor without libarchive.
#
#   bench/rar_memory.sh                 build release in build/release and run
#   BUILD_DIR=dir bench/rar_memory.sh   use (and build) another build directory
#   LIBARCHIVE_TESTS=dir bench/rar_memory.sh   libarchive's test/ folder elsewhere
#
# Needs python3 and uudecode (sharutils).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$ROOT/bench/common.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build/release}
NeedTools python3 uudecode
BuildVncat
VNCAT=$(realpath "$VNCAT")
PEERS=${LIBARCHIVE_TESTS:-$ROOT/build/peer-sets/src/libarchive/libarchive/test}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

python3 - "$ROOT/tests/fixtures" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import gen_rar
big = gen_rar.Member(b'BIG.DAT', 64 << 20, (1996, 6, 6, 6, 6, 6))
with open('stored4.rar', 'wb') as f:
    f.write(gen_rar.Rar4([big]))
with open('stored5.rar', 'wb') as f:
    f.write(gen_rar.Rar5([big]))
PY
python3 "$ROOT/bench/rar5_literals.py" window4m.rar $((8 << 20)) 5
python3 "$ROOT/bench/rar5_literals.py" window4m-blocks1m.rar $((8 << 20)) 5 20
python3 "$ROOT/bench/rar5_literals.py" window32m.rar $((40 << 20)) 8
cp "$ROOT/tests/fixtures/decoders/rar/rar5_solid.rar" "$ROOT/tests/fixtures/decoders/rar/rar5_arm.rar" \
    "$ROOT/tests/fixtures/rar/oldsample.rar" "$ROOT/tests/fixtures/zip/sample.zip" .
archives=(sample.zip oldsample.rar stored4.rar stored5.rar)
for name in multi_lzss_blocks ppmd_lzss_conversion; do
    if [ -f "$PEERS/test_read_format_rar_$name.rar.uu" ]; then
        uudecode -o "rar3_$name.rar" "$PEERS/test_read_format_rar_$name.rar.uu"
        archives+=("rar3_$name.rar")
    else
        echo "bench: no $PEERS/test_read_format_rar_$name.rar.uu (scripts/differential.sh fetches it)" >&2
    fi
done
archives+=(rar5_solid.rar rar5_arm.rar window4m.rar window4m-blocks1m.rar window32m.rar)

echo "| archive | peak kB | under 8192 | vncat --test says |"
echo "|---|---|---|---|"
for archive in "${archives[@]}"; do
    kb=$(PeakKb /dev/null "$VNCAT" --test "/$archive")
    summary=$({ "$VNCAT" --test "/$archive" 2>/dev/null || true; } | tail -1)
    verdict=yes
    [ "$kb" -lt 8192 ] || verdict=NO
    echo "| $archive | $kb | $verdict | $summary |"
done

# Every archive above in one run, one after another: what one archive
# leaves behind should not add to the next one's peak.
kb=$(PeakKb /dev/null "$VNCAT" --test -j 1 "${archives[@]}")
verdict=yes
[ "$kb" -lt 8192 ] || verdict=NO
echo "| all ${#archives[@]} in one run (-j 1) | $kb | $verdict | |"
