#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for the given number of seconds (default 60), seeded with the committed
# fixtures. Findings are written to build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
./scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTREL_FUZZERS=ON -DVANTREL_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/fuzz -j"$(nproc)"

status=0
for target in build/fuzz/fuzz/fuzz_*; do
    name=$(basename "$target")
    kind=${name#fuzz_}
    corpus="build/fuzz/corpus/$kind"
    findings="build/fuzz/findings/$kind"
    mkdir -p "$corpus" "$findings"
    seeds=()
    [[ -d tests/fixtures/$kind ]] && seeds+=("tests/fixtures/$kind")
    [[ -d tests/fixtures/regressions/$kind ]] && seeds+=("tests/fixtures/regressions/$kind")
    dict=()
    [[ -f fuzz/$kind.dict ]] && dict=(-dict="fuzz/$kind.dict")
    echo "== $name for ${seconds}s"
    if ! "$target" "$corpus" "${seeds[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -max_len=262144 -artifact_prefix="$findings/" -print_final_stats=1 \
            2>"build/fuzz/$name.log"; then
        echo "!! $name found a problem; see build/fuzz/$name.log and $findings"
        tail -30 "build/fuzz/$name.log"
        status=1
    fi
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|cov:" "build/fuzz/$name.log" | tail -3 || true
done
exit $status
