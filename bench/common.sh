# Measurement helpers shared by the benchmark scripts.

# NeedTools TOOL...: stops the benchmark when one of the tools is missing.
NeedTools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
    done
}

# BuildVncat: the release build of vncat in BUILD_DIR (only what changed is
# rebuilt), its output shown only when it fails; VNCAT is the program.
BuildVncat() {
    local log
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
    fi
    if ! log=$(cmake --build "$BUILD_DIR" --target vncat -j"$(nproc)" 2>&1); then
        echo "$log" >&2
        exit 1
    fi
    VNCAT=$BUILD_DIR/vncat
}

# NumberedMembers: 500 members F0001.TXT ... F0500.TXT of 1 to 7 bytes
# with fixed times in the folder members, as the fixtures' many520
# archives have.
NumberedMembers() {
    mkdir -p members
    python3 - <<'PY'
import calendar, os
for i in range(1, 501):
    path = f'members/F{i:04d}.TXT'
    with open(path, 'wb') as f:
        f.write(b'x' * (i % 7 + 1))
    stamp = calendar.timegm((1993, i % 12 + 1, i % 28 + 1, i % 24, i % 60, i * 2 % 60))
    os.utime(path, (stamp, stamp))
PY
}

# StoredArcAndLzh ARC LZH NAMES...: an ARC (arc) and an LZH (jlha)
# archive, both stored, of the named members of the folder members; the
# archive paths are taken from that folder, the names are globbed there.
StoredArcAndLzh() {
    local arc=$1 lzh=$2
    shift 2
    (
        cd members
        set +f
        # shellcheck disable=SC2048,SC2086
        setarch -R arc as "$arc" $* </dev/null >/dev/null
        # shellcheck disable=SC2048,SC2086
        jlha a1z "$lzh" $* </dev/null >/dev/null
    )
}

# F3Keys: Enter for each page of a 500-member catalog (a key at the
# closing offer that is neither F3, F8 nor Esc is passed over), then F3 as
# an xterm sends it, so the catalog is saved to ARCLIST.TXT.
F3Keys() {
    printf '\r%.0s' {1..13}
    printf '\eOR'
}

# Instructions STDIN COMMAND...: instructions of one run (callgrind).
Instructions() {
    local input=$1
    shift
    { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null <"$input" || true; } \
        | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | tail -1
}

# PeakKb STDIN COMMAND...: the lowest peak resident size of 5 runs.
PeakKb() {
    local input=$1 best= kb
    shift
    for _ in 1 2 3 4 5; do
        kb=$({ /usr/bin/time -v "$@" 2>&1 >/dev/null <"$input" || true; } \
            | sed -n 's/.*Maximum resident set size (kbytes): //p')
        if [ -z "$best" ] || [ "$kb" -lt "$best" ]; then best=$kb; fi
    done
    echo "$best"
}

# Median JSON [INDEX]: median seconds of one hyperfine result (the first by default).
Median() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"])' \
        "$1" "${2:-0}"
}
