#!/usr/bin/env bash
# Format and lint check: clang-format-14 over every tracked .cpp and .h, and
# clang-tidy-14 over every tracked .cpp with the compile database of
# build/lint (configured here when it is missing, fuzzers and benchmarks
# included, so that every source has its own command). Any finding fails.
#   scripts/lint.sh            both checks
#   scripts/lint.sh format     clang-format only
#   scripts/lint.sh tidy       clang-tidy only
# LINT_JOBS sets how many files are checked at once (default: all CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
case "$what" in
  all | format | tidy) ;;
  *)
    echo "usage: $0 [all|format|tidy]" >&2
    exit 2
    ;;
esac

jobs=${LINT_JOBS:-$(nproc)}
build=build/lint
status=0

# The tools, and what the lint build's configuration needs (googletest,
# clang for the fuzz targets, google-benchmark).
./scripts/install-deps.sh --lint --tests --fuzz --bench

for tool in clang-format-14 clang-tidy-14; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint: $tool is not installed (apt-get install ${tool%-14}-14)" >&2
    exit 2
  fi
done

# Runs the command (with the file as its last argument) on each file given on
# standard input, NUL-separated, jobs at a time; a file's output is printed
# in one piece, and only when the command fails on it. Fails when any does.
each_file() {
  xargs -0 -r -n 1 -P "$jobs" sh -c 'out=$("$@" 2>&1) || { printf "%s\n" "$out"; exit 1; }' each "$@"
}

if [ "$what" != tidy ]; then
  echo "== clang-format-14"
  if ! git ls-files -z -- '*.cpp' '*.h' | each_file clang-format-14 --dry-run -Werror; then
    echo "lint: clang-format-14 finds code to reformat (clang-format-14 -i on the files above)" >&2
    status=1
  fi
fi

if [ "$what" != format ]; then
  echo "== clang-tidy-14"
  if [ ! -f "$build/compile_commands.json" ]; then
    # clang compiles the fuzz targets (and is what clang-tidy reads the flags
    # as); the benchmarks need google-benchmark. Without them those few
    # files are checked with the flags of their neighbours.
    compiler=()
    if command -v clang++-14 >/dev/null; then
      compiler=(-DCMAKE_CXX_COMPILER=clang++-14 -DVANTREL_FUZZERS=ON)
    fi
    configure() {
      cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
    }
    configure "${compiler[@]}" -DVANTREL_BENCHMARKS=ON 2>/dev/null ||
      configure "${compiler[@]}" -DVANTREL_BENCHMARKS=OFF
  fi
  if ! git ls-files -z -- '*.cpp' | each_file clang-tidy-14 -p "$build" --quiet --warnings-as-errors='*'; then
    echo "lint: clang-tidy-14 has findings (above)" >&2
    status=1
  fi
fi

exit "$status"
