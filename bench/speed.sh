#!/bin/bash
# Speed at scale, side by side in one run, each figure beside its goal:
#   - per-run time of vncat in folders of 10, 1,000 and 5,000 files (the
#     archive named relatively and absolutely), against the 10-file folder;
#   - the README batch loop over 1,000 mixed archives, against the same loop
#     with /bin/true in vncat's place and with the listers; the same loops
#     run in parallel with xargs -P;
#   - every format against its lister (unzip -l, arc l, lhasa l, lsar -l),
#     the archive named by an absolute and by a relative name: time,
#     instructions (callgrind) and peak memory;
#   - vncat against the floor program (bench/floor.c, linked as vncat is)
#     on the 500-member ZIP and ARC, ARCLIST.TXT removed before each run.
# vncat, /bin/true and the floor are all dynamically linked PIEs.
# Times are medians of alternating runs (bench/alternate.c), ratios the
# median of the per-pair ratios.
#
#   bench/speed.sh                 build release in build/release and run
#   BUILD_DIR=dir bench/speed.sh   use (and build) another build directory
#   VNCAT=path bench/speed.sh      measure that vncat binary, build nothing
#   RUNS=100 bench/speed.sh        fewer alternating pairs (default 300)
#   LOOPS=3 bench/speed.sh         fewer pairs of each batch loop (default 9)
#   PARTS=loops bench/speed.sh     only some of: folders loops formats floor
#
# Needs cc, zip, arc, jlha (jlha-utils), lhasa, lsar (unar),
# unzip, valgrind, python3, xargs and GNU time (/usr/bin/time).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$ROOT/bench/common.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build/release}
RUNS=${RUNS:-300}
LOOPS=${LOOPS:-9}
PARTS=${PARTS:-folders loops formats floor}
Part() { [[ " $PARTS " == *" $1 "* ]]; }
export TZ=UTC LC_ALL=C

NeedTools cc zip arc jlha lhasa lsar unzip valgrind python3 xargs /usr/bin/time
if [ -z "${VNCAT:-}" ]; then BuildVncat; fi
VNCAT=$(realpath "$VNCAT")

# No "." in the folder name: vncat takes the extension from the first one.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-speed-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
cc -O2 -o alternate "$ROOT/bench/alternate.c"
# The floor is linked as vncat is: a dynamically linked PIE, unused
# sections left out, packed relative relocations.
cc -O2 -fPIE -pie -Wl,--gc-sections -Wl,-z,pack-relative-relocs -o floor "$ROOT/bench/floor.c"
ALTERNATE=$WORK/alternate

# The archives, with the lower-case names a Linux collection has: 500
# members of each kind (ZIP as bench/run.sh makes it; ARC and LZH from the
# real archivers, stored; PAK and ZOO from the fixtures' generator), and
# 10-member ones of each kind for the collection and the folders.
mkdir small
NumberedMembers
python3 - "$ROOT/tests/fixtures" <<'PY'
import sys, zipfile
sys.path.insert(0, sys.argv[1])
import gen_pak_zoo as gen
with zipfile.ZipFile('m500.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(1, 501):
        info = zipfile.ZipInfo(f'DIR{i % 10}/FILE{i:05d}.TXT', (1994 + i % 30, i % 12 + 1, i % 28 + 1, i % 24, i % 60, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, f'member {i}\n' * (i % 9 + 1))
with zipfile.ZipFile('small/a.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(1, 11):
        z.writestr(zipfile.ZipInfo(f'FILE{i:02d}.TXT', (1994, i, i, i, i, 0)), f'member {i}\n' * i)
open('m500.pak', 'wb').write(gen.Pak(gen.Numbered(500, 1991)))
open('m500.zoo', 'wb').write(gen.Zoo(gen.Numbered(500, 1996)))
open('small/a.pak', 'wb').write(gen.Pak(gen.Numbered(10, 1991)))
open('small/a.zoo', 'wb').write(gen.Zoo(gen.Numbered(10, 1996)))
PY
StoredArcAndLzh ../m500.arc ../m500.lzh 'F*.TXT'
StoredArcAndLzh ../small/a.arc ../small/a.lzh 'F000*.TXT' F0010.TXT
rm -r members

F3Keys >F3.KEY

Check() {  # Check DIR NAME: vncat saves a whole catalog of NAME in DIR
    rm -f "$1/ARCLIST.TXT"
    (cd "$1" && "$VNCAT" "/$2" <"$WORK/F3.KEY" >/dev/null 2>&1) || true
    grep -q ' bytes in [0-9]* files\.' "$1/ARCLIST.TXT" 2>/dev/null \
        || { echo "bench: vncat saves no catalog of $2" >&2; exit 1; }
}
for a in m500.zip m500.arc m500.pak m500.lzh m500.zoo; do Check . "$a"; done

Ratio() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.3f}")' "$1" "$2"; }
Ms() { python3 -c 'import sys; print(f"{float(sys.argv[1]) * 1e3:.3f}")' "$1"; }
Verdict() {  # Verdict RATIO GOAL: "met" or "NOT MET"
    python3 -c 'import sys; print("met" if float(sys.argv[1]) <= float(sys.argv[2]) else "NOT MET")' "$1" "$2"
}
declare -a REPORT

# 1. Per-run time by the size of the folder vncat runs in.
if Part folders; then
echo "bench: folders of 10, 1,000 and 5,000 files" >&2
for n in 10 1000 5000; do
    mkdir "d$n"
    cp small/a.zip "d$n/a.zip"
    (cd "d$n" && for ((i = 2; i <= n; ++i)); do : >"f$i.txt"; done)
    Check "d$n" a.zip
done
REPORT+=("" "Per-run time by folder (10-member a.zip, F3), goal: 5,000-file folder <= 1.15 x 10-file folder")
REPORT+=("$(printf '%-10s %-9s %12s %12s %8s  %s' folder name 'vncat ms' '10-file ms' ratio goal)")
for name in rel abs; do
    for n in 1000 5000; do
        if [ $name = rel ]; then a=/a.zip b=/a.zip; else a=/$WORK/d$n/a.zip b=/$WORK/d10/a.zip; fi
        read -r tn t10 r < <(cd "$WORK" && "$ALTERNATE" "$RUNS" "$WORK/F3.KEY" cd="d$n" "$VNCAT" "$a" -- cd=d10 "$VNCAT" "$b")
        goal=""
        [ "$n" = 5000 ] && goal="<= 1.15: $(Verdict "$r" 1.15)"
        REPORT+=("$(printf '%-10s %-9s %12s %12s %8s  %s' "$n files" "$name" "$(Ms "$tn")" "$(Ms "$t10")" "$r" "$goal")")
    done
done
fi

# 2. The README batch loop over a collection of 1,000 mixed archives, with
# vncat, with /bin/true in its place and with the listers; then the same
# work spread over every processor with xargs -P.
if Part loops; then
echo "bench: batch loops over 1,000 archives" >&2
mkdir collection
for ((i = 1; i <= 200; ++i)); do
    for kind in zip arc lzh pak zoo; do cp "small/a.$kind" "collection/c$(printf %04d "$i").$kind"; done
done
cat >loop.sh <<'SH'
# loop.sh PROGRAM: the README's loop, PROGRAM in vncat's place ("listers"
# for each kind's lister, its listing appended to LIST.TXT).
cd "$(dirname "$0")/collection"
rm -f ARCLIST.TXT LIST.TXT
for a in *.zip *.arc *.lzh *.pak *.zoo; do
    if [ "$1" = listers ]; then
        case $a in
            *.zip) unzip -l "$a" ;;
            *.arc | *.pak) arc l "$a" ;;
            *.lzh) lhasa l "$a" ;;
            *.zoo) lsar -l "$a" ;;
        esac >>LIST.TXT 2>&1 || echo "skipped $a" >&2
    else
        printf '\e[19~' | "$1" "/$a" > /dev/null || echo "skipped $a" >&2
    fi
done
SH
cat >parallel.sh <<'SH'
# parallel.sh PROGRAM: the loop's work, one process per archive, on every
# processor at once.
cd "$(dirname "$0")/collection"
rm -f ARCLIST.TXT LIST.TXT
if [ "$1" = listers ]; then
    printf '%s\n' *.zip *.arc *.lzh *.pak *.zoo | xargs -P "$(nproc)" -I{} sh -c '
        case $0 in
            *.zip) unzip -l "$0" ;;
            *.arc | *.pak) arc l "$0" ;;
            *.lzh) lhasa l "$0" ;;
            *.zoo) lsar -l "$0" ;;
        esac >>LIST.TXT 2>&1' {}
else
    printf '%s\n' *.zip *.arc *.lzh *.pak *.zoo | xargs -P "$(nproc)" -I{} sh -c \
        'printf "\033[19~" | "$0" "/$1" >/dev/null' "$1" {}
fi
SH
# The loops side by side as the single runs are: whole loops in alternating
# pairs, the medians of each and of the per-pair ratios (a loop with vncat
# against the same loop with /bin/true, then against the listers' loop).
LoopPair() {  # LoopPair SCRIPT A B: median seconds of A's loop, of B's, median ratio
    ALTERNATE_WARMUP=1 "$ALTERNATE" "$LOOPS" /dev/null bash "$WORK/$1" "$2" -- bash "$WORK/$1" "$3" \
        || { echo "bench: the loops of $1 failed" >&2; exit 1; }
}
read -r lv lt rt < <(LoopPair loop.sh "$VNCAT" /bin/true)
read -r _ ll rl < <(LoopPair loop.sh "$VNCAT" listers)
bash loop.sh "$VNCAT" 2>/dev/null
catalogs=$(grep -c ' bytes in [0-9]* files\.' collection/ARCLIST.TXT || true)
read -r pv pt prt < <(LoopPair parallel.sh "$VNCAT" /bin/true)
read -r _ pl prl < <(LoopPair parallel.sh "$VNCAT" listers)
bash parallel.sh "$VNCAT" 2>/dev/null
pcatalogs=$(grep -c ' bytes in [0-9]* files\.' collection/ARCLIST.TXT || true)
REPORT+=("" "README batch loop over 1,000 archives (F8 each), goal: vncat loop <= /bin/true loop")
REPORT+=("$(printf '%-22s %10s %12s %12s %10s %10s  %s' loop 'vncat s' '/bin/true s' 'listers s' 'vn/true' 'vn/list' 'catalogs in ARCLIST.TXT')")
REPORT+=("$(printf '%-22s %10.3f %12.3f %12.3f %10.3f %10.3f  %s' 'one after another' "$lv" "$lt" "$ll" "$rt" "$rl" \
    "$catalogs of 1000; <= 1: $(Verdict "$rt" 1)")")
REPORT+=("$(printf '%-22s %10.3f %12.3f %12.3f %10.3f %10.3f  %s' "xargs -P $(nproc)" "$pv" "$pt" "$pl" "$prt" "$prl" \
    "$pcatalogs of 1000")")
# The same loop in a UTF-8 locale, as a user's shell usually has it (the
# runs above are under LC_ALL=C, where bash's own share of the loop is
# smaller).
read -r uv ut urt < <(LC_ALL=C.UTF-8 LoopPair loop.sh "$VNCAT" /bin/true)
REPORT+=("$(printf '%-22s %10.3f %12.3f %12s %10.3f %10s  %s' 'C.UTF-8, one by one' "$uv" "$ut" - "$urt" - \
    "<= 1: $(Verdict "$urt" 1)")")
fi

# 3. Every format against its lister, named relatively and absolutely.
if Part formats; then
echo "bench: formats against their listers" >&2
ROWS=(
    "m500.zip|unzip -l|0.5|0.5|1.0"
    "m500.arc|arc l|0.8|0.8|1.2"
    "m500.pak|arc l|0.8|0.8|1.2"
    "m500.lzh|lhasa l|0.5|0.5|1.2"
    "m500.zoo|lsar -l|0.5|0.5|"
)
REPORT+=("" "Formats against their listers (500 members, F3): goals time and instructions <= 0.5 (ARC, PAK 0.8),")
REPORT+=("peak memory <= 1.0 x lister (ZIP), <= 1.2 (ARC, PAK, LZH)")
REPORT+=("$(printf '%-9s %-9s %-4s %9s %9s %6s %11s %11s %6s %7s %7s %6s  %s' archive lister name 'vncat ms' 'list ms' \
    ratio 'vncat insn' 'list insn' ratio 'vn KB' 'list KB' ratio goals)")
for row in "${ROWS[@]}"; do
    IFS='|' read -r a lister timeGoal insnGoal rssGoal <<<"$row"
    read -r -a words <<<"$lister"
    for name in rel abs; do
        if [ $name = rel ]; then arg=$a; else arg=$WORK/$a; fi
        echo "bench: $lister $arg" >&2
        read -r vt lt r < <("$ALTERNATE" "$RUNS" F3.KEY "$VNCAT" "/$arg" -- "${words[@]}" "$arg")
        vi=$(Instructions F3.KEY "$VNCAT" "/$arg")
        li=$(Instructions /dev/null "${words[@]}" "$arg")
        vr=$(PeakKb F3.KEY "$VNCAT" "/$arg")
        lr=$(PeakKb /dev/null "${words[@]}" "$arg")
        ir=$(Ratio "$vi" "$li")
        rr=$(Ratio "$vr" "$lr")
        goals="time $(Verdict "$r" "$timeGoal"), insn $(Verdict "$ir" "$insnGoal")"
        [ -n "$rssGoal" ] && goals+=", memory $(Verdict "$rr" "$rssGoal")"
        REPORT+=("$(printf '%-9s %-9s %-4s %9s %9s %6.3f %11s %11s %6s %7s %7s %6s  %s' "$a" "$lister" $name "$(Ms "$vt")" \
            "$(Ms "$lt")" "$r" "$vi" "$li" "$ir" "$vr" "$lr" "$rr" "$goals")")
    done
done
fi

# 4. The floor: the least a catalog run can cost.
if Part floor; then
echo "bench: the floor" >&2
REPORT+=("" "Against the floor program (bench/floor.c), goal: vncat <= 1.2 x floor")
REPORT+=("$(printf '%-9s %10s %10s %7s %11s %11s  %s' archive 'vncat ms' 'floor ms' ratio 'vncat insn' 'floor insn' goal)")
for a in m500.zip m500.arc; do
    read -r vt ft r < <(ALTERNATE_REMOVE=ARCLIST.TXT "$ALTERNATE" "$RUNS" F3.KEY "$VNCAT" "/$a" -- "$WORK/floor" "$a")
    vi=$(Instructions F3.KEY "$VNCAT" "/$a")
    fi_=$(Instructions /dev/null "$WORK/floor" "$a")
    REPORT+=("$(printf '%-9s %10s %10s %7s %11s %11s  %s' "$a" "$(Ms "$vt")" "$(Ms "$ft")" "$r" "$vi" "$fi_" \
        "<= 1.2: $(Verdict "$r" 1.2)")")
done
fi

echo "vncat: $VNCAT"
echo "$(nproc) processors; $RUNS alternating pairs a figure, $LOOPS pairs of loops"
printf '%s\n' "${REPORT[@]}"
