#!/bin/bash
# Times vncat's ARC, PAK, LZH, ZOO, ARJ and RAR catalogs (key-script mode,
# saved with F3, standard output not a terminal) against the listers on the
# same 500-member archives: nomarch -l and arc l (ARC, PAK), lhasa l (LZH),
# lsar -l (ZOO, ARJ, RAR 1.5-4 and RAR 5) and arj l (ARJ). Counts
# instructions with callgrind, measures peak memory and prints the ratios
# beside the goals.
#
#   bench/readers.sh                build release in build/release and run
#   BUILD_DIR=dir bench/readers.sh  use (and build) another build directory
#   RUNS=10 bench/readers.sh        fewer timed runs
#
# Needs hyperfine, arc, jlha (jlha-utils), nomarch, lhasa, lsar (unar), arj,
# valgrind, python3, setarch and GNU time (/usr/bin/time).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$ROOT/bench/common.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build/release}
RUNS=${RUNS:-30}
export TZ=UTC LC_ALL=C

NeedTools hyperfine arc jlha nomarch lhasa lsar arj valgrind python3 /usr/bin/time
BuildVncat

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# The archives: 500 numbered members F0001.TXT ... F0500.TXT of 1 to 7
# bytes with fixed times, as the fixtures' many520 archives have. ARC, LZH
# and ARJ come from the real archivers (stored, as in the fixtures), PAK,
# ZOO and RAR from the fixtures' generators. No RAR name holds a digit:
# lsar would look for the other parts of a volume set.
NumberedMembers
python3 - "$ROOT/tests/fixtures" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import gen_pak_zoo as gen
import gen_rar
open('M500.PAK', 'wb').write(gen.Pak(gen.Numbered(500, 1991)))
open('M500.ZOO', 'wb').write(gen.Zoo(gen.Numbered(500, 1996)))
open('OLDMANY.RAR', 'wb').write(gen_rar.Rar4(gen_rar.Numbered(500, 1998)))
open('NEWMANY.RAR', 'wb').write(gen_rar.Rar5(gen_rar.Numbered(500, 1999)))
PY
StoredArcAndLzh ../M500.ARC ../M500.LZH 'F*.TXT'
(cd members && arj a -m0 ../M500.ARJ 'F*.TXT' </dev/null >/dev/null)
rm -r members
F3Keys >F3.KEY

# Every archive must list 500 members with its lister and in the catalog.
Check() {  # Check ARCHIVE COUNT_OF_LISTER_LINES
    "$VNCAT" "/$1" <F3.KEY >/dev/null 2>&1
    grep -q ' in 500 files\.' ARCLIST.TXT || { echo "bench: vncat does not list 500 members of $1" >&2; exit 1; }
    [ "$2" -ge 500 ] || { echo "bench: the lister lists $2 members of $1" >&2; exit 1; }
}
Check M500.ARC "$(nomarch -l M500.ARC | grep -c '^f')"
Check M500.PAK "$(nomarch -l M500.PAK | grep -c '^f')"
Check M500.LZH "$(lhasa l M500.LZH | grep -ci 'F[0-9]*\.TXT')"
Check M500.ZOO "$(lsar -l M500.ZOO | grep -c 'F[0-9]*\.TXT')"
Check M500.ARJ "$(arj l M500.ARJ </dev/null | grep -c '^F[0-9]*\.TXT')"
Check OLDMANY.RAR "$(lsar -l OLDMANY.RAR | grep -c 'F[0-9]*\.TXT')"
Check NEWMANY.RAR "$(lsar -l NEWMANY.RAR | grep -c 'F[0-9]*\.TXT')"

# hyperfine 1.16 and later can feed standard input without a shell;
# older ones run vncat through the shell (hyperfine subtracts the shell's
# own start-up) and the listers without one.
if hyperfine --help | grep -q -- '--input'; then
    VNCAT_MODE=(-N --input F3.KEY)
    VnCommand() { echo "$VNCAT /$1"; }
else
    VNCAT_MODE=()
    VnCommand() { echo "$VNCAT /$1 <F3.KEY"; }
fi

Time() {  # Time NAME MODE... -- COMMAND: median seconds of RUNS runs
    local name=$1
    shift
    local mode=()
    while [ "$1" != -- ]; do mode+=("$1"); shift; done
    shift
    hyperfine "${mode[@]}" --warmup 5 --runs "$RUNS" --ignore-failure --style none \
        --export-json "$name.json" -n "$name" "$1" >/dev/null 2>&1 \
        || { echo "bench: hyperfine failed on: $1" >&2; exit 1; }
    Median "$name.json"
}

# The rows: archive, lister, lister command. GOAL holds, for the lister
# each goal is set against, the largest ratio vncat / lister allowed.
ROWS=(
    "M500.ARC|nomarch -l|nomarch -l M500.ARC"
    "M500.ARC|arc l|arc l M500.ARC"
    "M500.PAK|nomarch -l|nomarch -l M500.PAK"
    "M500.PAK|arc l|arc l M500.PAK"
    "M500.LZH|lhasa l|lhasa l M500.LZH"
    "M500.ZOO|lsar -l|lsar -l M500.ZOO"
    "M500.ARJ|arj l|arj l M500.ARJ"
    "M500.ARJ|lsar -l|lsar -l M500.ARJ"
    "OLDMANY.RAR|lsar -l|lsar -l OLDMANY.RAR"
    "NEWMANY.RAR|lsar -l|lsar -l NEWMANY.RAR"
)
declare -A GOAL=([M500.ARC|arc l]=1 [M500.PAK|arc l]=1 [M500.LZH|lhasa l]=0.6 [M500.ZOO|lsar -l]=0.05)
declare -A VN_TIME VN_INSN VN_RSS
declare -a LINES

for a in M500.ARC M500.PAK M500.LZH M500.ZOO M500.ARJ OLDMANY.RAR NEWMANY.RAR; do
    echo "bench: vncat /$a ($(stat -c %s "$a") bytes)" >&2
    VN_TIME[$a]=$(Time "vncat-$a" "${VNCAT_MODE[@]}" -- "$(VnCommand "$a")")
    VN_INSN[$a]=$(Instructions F3.KEY "$VNCAT" "/$a")
    VN_RSS[$a]=$(PeakKb F3.KEY "$VNCAT" "/$a")
done

for row in "${ROWS[@]}"; do
    IFS='|' read -r a lister command <<<"$row"
    read -r -a words <<<"$command"
    echo "bench: $command" >&2
    lt=$(Time "${lister// /_}-$a" -N -- "$command")
    # When vncat ran through the shell, the lister does too, for a ratio
    # with the same start-up correction on both sides.
    if [ ${#VNCAT_MODE[@]} -eq 0 ]; then
        ls=$(Time "${lister// /_}-sh-$a" -- "$command")
    else
        ls=$lt
    fi
    li=$(Instructions /dev/null "${words[@]}")
    lr=$(PeakKb /dev/null "${words[@]}")
    LINES+=("$(python3 - "$a" "$lister" "${VN_TIME[$a]}" "$lt" "$ls" "${VN_INSN[$a]}" "$li" "${VN_RSS[$a]}" \
        "$lr" "${GOAL[$a|$lister]:-}" <<'PY'
import sys
a, lister = sys.argv[1:3]
vt, lt, ls, vi, li, vr, lr = map(float, sys.argv[3:10])
goal = sys.argv[10]
verdict = ''
if goal:
    verdict = f'<= {goal}: ' + ('met' if vt / lt <= float(goal) else 'NOT MET')
print(f'{a:<11} {lister:<11} {vt * 1e3:9.2f} {lt * 1e3:10.2f} {vt / lt:6.3f} {ls * 1e3:8.2f} {vt / ls:6.3f} '
      f'{vi:11.0f} {li:11.0f} {vi / li:6.3f} {vr:8.0f} {lr:9.0f}  {verdict}')
PY
)")
done

echo
if [ ${#VNCAT_MODE[@]} -eq 0 ]; then
    echo "vncat timed through the shell (this hyperfine has no --input), listers with -N;"
    echo "'sh ms' and 'sh ratio': the lister through the shell as well."
fi
printf '%-11s %-11s %9s %10s %6s %8s %6s %11s %11s %6s %8s %9s  %s\n' archive lister 'vncat ms' 'lister ms' \
    ratio 'sh ms' ratio 'vncat insn' 'lister insn' ratio 'vncat KB' 'lister KB' goal
printf '%s\n' "${LINES[@]}"
