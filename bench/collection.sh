#!/bin/bash
# A whole collection in one run, against the loops of one process an
# archive, on a generated tree of ARCHIVES archives (default 10,000) in 100
# folders: ZIP, ARC, LZH, ARJ, RAR, PAK and ZOO, mostly 1 to 12 members, a
# quarter up to 60, 5% up to 300. Warm cache; every figure is the median of
# LOOPS alternating pairs of whole runs (bench/alternate.c), ratios the
# median of the per-pair ratios.
#   - vncat -r -j 1 DIR > all.txt against the standard-output loop
#     (for f; do vncat "/$f"; done > all.txt), both on one core, with the
#     same bytes;
#   - -j 4 against -j 1, on four cores;
#   - vncat -r -a DIR against the key-script loop
#     (printf '%30s\e[19~' '' | vncat "/$f"), the same ARCLIST.TXT;
#   - vncat -r -j 1 against the loop of the fastest lister of each kind;
#   - peak memory of -j 1 on the tree and on a tenth of it.
#
#   bench/collection.sh                  build release in build/release and run
#   BUILD_DIR=dir bench/collection.sh    use (and build) another build directory
#   VNCAT=path bench/collection.sh       measure that vncat binary, build nothing
#   ARCHIVES=2000 bench/collection.sh    a smaller tree
#   LOOPS=3 bench/collection.sh          pairs of each comparison (default 5)
#   JOBS_LOOPS=30 bench/collection.sh    pairs of -j 4 against -j 1 (default
#                                        5 times LOOPS, at least 15: the runs
#                                        are short, and on a shared machine
#                                        one pair says little)
#
# Needs cc, python3, arc, jlha (jlha-utils), arj, unzip, lhasa, lsar (unar),
# taskset and GNU time (/usr/bin/time).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$ROOT/bench/common.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build/release}
ARCHIVES=${ARCHIVES:-10000}
LOOPS=${LOOPS:-5}
JOBS_LOOPS=${JOBS_LOOPS:-$((LOOPS * 5 > 15 ? LOOPS * 5 : 15))}
export TZ=UTC LC_ALL=C

NeedTools cc python3 arc jlha arj unzip lhasa lsar taskset /usr/bin/time
if [ -z "${VNCAT:-}" ]; then BuildVncat; fi
VNCAT=$(realpath "$VNCAT")
CPUS=$(nproc)
[ "$CPUS" -ge 4 ] || { echo "bench: -j 4 needs four processors, this machine has $CPUS" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-collection-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
cc -O2 -o alternate "$ROOT/bench/alternate.c"

# Templates: each kind at each member count, made by its own archiver where
# Debian has one (ARC, LZH, ARJ; ZIP by Python's zipfile) and by the
# fixtures' generators for RAR, PAK and ZOO.
echo "bench: making the tree of $ARCHIVES archives" >&2
mkdir templates
python3 - "$ROOT/tests/fixtures" "$ARCHIVES" <<'PY'
import os, random, subprocess, sys, zipfile
sys.path.insert(0, sys.argv[1])
import gen_pak_zoo as pakzoo, gen_rar as rar
archives = int(sys.argv[2])
counts = [1, 2, 3, 5, 8, 12, 20, 35, 60, 120, 300]
random.seed(1)

def members(count):
    folder = f'm{count}'
    if not os.path.isdir(folder):
        os.mkdir(folder)
        for i in range(count):
            path = f'{folder}/FILE{i:04d}.TXT'
            with open(path, 'wb') as f:
                f.write((f'line {i} of member {count}\n' * (1 + i % 40)).encode())
            os.utime(path, (800000000 + i * 3600, 800000000 + i * 3600))
    return folder

def quiet(args, cwd):
    subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)

for count in counts:
    folder = members(count)
    names = sorted(os.listdir(folder))
    with zipfile.ZipFile(f'templates/{count}.zip', 'w', zipfile.ZIP_DEFLATED) as z:
        for n in names:
            z.write(f'{folder}/{n}', n)
    quiet(['setarch', '-R', 'arc', 'a', f'../templates/{count}.arc'] + names, folder)
    quiet(['jlha', 'a1q', f'../templates/{count}.lzh'] + names, folder)
    quiet(['arj', 'a', '-y', f'../templates/{count}.arj'] + names, folder)
    open(f'templates/{count}.rar', 'wb').write(rar.Rar4(rar.Numbered(count, 1999)))
    open(f'templates/{count}.pak', 'wb').write(pakzoo.Pak(pakzoo.Numbered(count, 1991)))
    open(f'templates/{count}.zoo', 'wb').write(pakzoo.Zoo(pakzoo.Numbered(count, 1996)))

kinds = ['zip'] * 8 + ['lzh'] * 3 + ['arc'] * 2 + ['arj'] * 2 + ['rar'] * 2 + ['pak', 'zoo']
small, medium, large = counts[:6], counts[6:9], counts[9:]
for i in range(archives):
    roll = random.random()
    count = random.choice(small if roll < 0.70 else medium if roll < 0.95 else large)
    kind = random.choice(kinds)
    folder = f'tree/d{i % 100:03d}'
    os.makedirs(folder, exist_ok=True)
    data = open(f'templates/{count}.{kind}', 'rb').read()
    open(f'{folder}/a{i:05d}.{kind}', 'wb').write(data)
PY
rm -rf m[0-9]*
# The small tree: every tenth folder.
mkdir small
for d in tree/d0[0-9]0; do cp -r "$d" small/; done
# The names in the walk's order (no name here holds a byte below "/").
(cd tree && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >names.txt
sed 's|^|tree/|' names.txt >paths.txt
TREE_BYTES=$(du -sb tree | cut -f1)

# The loops, as scripts of their own.
cat >stdout-loop.sh <<'SH'
for f in $(cat paths.txt); do "$1" "/$f" </dev/null; done >all-loop.txt
SH
cat >keys-loop.sh <<'SH'
for f in $(cat paths.txt); do printf '%30s\e[19~' '' | "$1" "/$f" >/dev/null; done
SH
cat >collection.sh <<'SH'
"$@" >all-run.txt
SH
# The same for -j 4 against -j 1, costing as little as a wrapper can: sh
# execs vncat, and the last run's output is removed outside the time
# (ALTERNATE_REMOVE) rather than emptied inside it, which takes some 5 ms
# of a 75 ms run for 11 MB.
cat >exec-to-file.sh <<'SH'
exec "$@" >all-run.txt
SH
cat >listers-loop.sh <<'SH'
for f in $(cat paths.txt); do
    case $f in
        *.zip) unzip -l "$f" ;;
        *.arc) arc l "$f" ;;
        *.lzh) lhasa l "$f" ;;
        *.arj) arj l "$f" ;;
        *) lsar -l "$f" ;;
    esac
done </dev/null >/dev/null 2>&1
SH

Ratio() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.3f}")' "$1" "$2"; }
S() { python3 -c 'import sys; print(f"{float(sys.argv[1]):.3f}")' "$1"; }
Pair() {  # Pair A... -- B...: median seconds of A, of B, median ratio A / B
    ALTERNATE_WARMUP=1 "$WORK/alternate" "$LOOPS" /dev/null "$@"
}

# The outputs must agree before anything is timed.
bash stdout-loop.sh "$VNCAT"
"$VNCAT" -r -j 1 tree >all-run.txt 2>/dev/null || true
cmp -s all-loop.txt all-run.txt || { echo "bench: vncat -r and the loop list different bytes" >&2; exit 1; }
"$VNCAT" -r -j 4 tree 2>/dev/null | cmp -s - all-run.txt || { echo "bench: -j 4 lists other bytes than -j 1" >&2; exit 1; }
rm -f ARCLIST.TXT
bash keys-loop.sh "$VNCAT"
mv ARCLIST.TXT keys-list.txt
"$VNCAT" -r -a tree 2>/dev/null || true
cmp -s ARCLIST.TXT keys-list.txt || { echo "bench: -a and the key-script loop save different lists" >&2; exit 1; }
rm -f ARCLIST.TXT
LISTED=$(grep -c '^ Archive: ' all-run.txt)

echo "bench: -r -j 1 against the standard-output loop, one core" >&2
read -r tr tl r1 < <(Pair taskset -c 0 bash collection.sh "$VNCAT" -r -j 1 tree -- taskset -c 0 bash stdout-loop.sh "$VNCAT")
echo "bench: -j 4 against -j 1, four cores" >&2
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
read -r t4 t1 r4 < <(ALTERNATE_REMOVE=all-run.txt LOOPS=$JOBS_LOOPS Pair taskset -c 0-3 sh exec-to-file.sh "$VNCAT" -r -j 4 tree -- taskset -c 0-3 sh exec-to-file.sh "$VNCAT" -r -j 1 tree)
read -r t4b t1b r4b < <(LOOPS=$JOBS_LOOPS Pair taskset -c 0-3 bash collection.sh "$VNCAT" -r -j 4 tree -- taskset -c 0-3 bash collection.sh "$VNCAT" -r -j 1 tree)
echo "bench: -r -a against the key-script loop, one core" >&2
read -r ta tk ra < <(ALTERNATE_REMOVE=ARCLIST.TXT Pair taskset -c 0 "$VNCAT" -r -a -j 1 tree -- taskset -c 0 bash keys-loop.sh "$VNCAT")
echo "bench: -r -j 1 against the listers' loop, one core" >&2
read -r tv tli rl < <(Pair taskset -c 0 bash collection.sh "$VNCAT" -r -j 1 tree -- taskset -c 0 bash listers-loop.sh)

Peak() {  # Peak ARGS...: peak resident kilobytes of vncat ARGS, the least of 3
    local best= kb
    for _ in 1 2 3; do
        rm -f ARCLIST.TXT
        # Standard output to a file, not /dev/null (whose text is not composed).
        /usr/bin/time -v -o time.txt "$VNCAT" "$@" >peak-out.txt 2>/dev/null || true
        kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
        if [ -z "$best" ] || [ "$kb" -lt "$best" ]; then best=$kb; fi
    done
    echo "$best"
}
peak_tree=$(Peak -r -j 1 tree)
peak_small=$(Peak -r -j 1 small)
peak_append=$(Peak -r -a -j 1 tree)
peak_json=$(Peak -r --json -j 1 tree)
peak_j4=$(Peak -r -j 4 tree)
SMALL=$(find small -type f | wc -l)

Verdict() {  # Verdict VALUE OP GOAL
    python3 -c 'import sys; a, op, b = float(sys.argv[1]), sys.argv[2], float(sys.argv[3]); print("met" if (a <= b if op == "<=" else a >= b) else "NOT MET")' "$1" "$2" "$3"
}
speedup4=$(Ratio "$t1" "$t4")
speedup4b=$(Ratio "$t1b" "$t4b")
speedupl=$(Ratio "$tli" "$tv")
cat <<REPORT

Collection of $ARCHIVES archives in 100 folders ($LISTED listed, $((TREE_BYTES / 1000)) kB), $LOOPS alternating pairs, $CPUS processors

| comparison | vncat s | loop s | ratio | goal | |
| --- | ---: | ---: | ---: | --- | --- |
| -r -j 1 > all.txt vs standard-output loop (one core) | $(S "$tr") | $(S "$tl") | $r1 | <= 0.2 | $(Verdict "$r1" "<=" 0.2) |
| -r -a -j 1 vs key-script loop (one core) | $(S "$ta") | $(S "$tk") | $ra | <= 0.1 | $(Verdict "$ra" "<=" 0.1) |
| -r -j 1 vs fastest listers' loop (one core) | $(S "$tv") | $(S "$tli") | $rl (x$speedupl) | >= 10 times as fast | $(Verdict "$speedupl" ">=" 10) |

-j 4 against -j 1: $JOBS_LOOPS alternating pairs; load average before the run: $LOAD

| comparison | -j 4 s | -j 1 s | speed-up | goal | |
| --- | ---: | ---: | ---: | --- | --- |
| -r -j 4 vs -r -j 1 (four cores) | $(S "$t4") | $(S "$t1") | $speedup4 | >= 3.5 | $(Verdict "$speedup4" ">=" 3.5) |
| the same in bash, each run emptying the last output | $(S "$t4b") | $(S "$t1b") | $speedup4b | >= 3.5 | $(Verdict "$speedup4b" ">=" 3.5) |

| run | peak resident kB | goal | |
| --- | ---: | --- | --- |
| -r -j 1 tree ($ARCHIVES archives) > all.txt | $peak_tree | <= 16384 | $(Verdict "$peak_tree" "<=" 16384) |
| -r -j 1 small ($SMALL archives) > all.txt | $peak_small | | |
| -r -a -j 1 tree | $peak_append | <= 16384 | $(Verdict "$peak_append" "<=" 16384) |
| -r --json -j 1 tree > all.jsonl | $peak_json | <= 16384 | $(Verdict "$peak_json" "<=" 16384) |
| -r -j 4 tree > all.txt | $peak_j4 | | |

Same bytes: -r -j 1, -r -j 4 and the standard-output loop; -r -a and the key-script loop.
REPORT
