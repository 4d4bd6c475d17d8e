# Measurement helpers shared by the benchmark scripts.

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
