#!/bin/bash
# The member test's speed beside the peers that test the same files, one
# family of methods at a time: the ZIP methods against zlib's inflate and
# unzip -t (zip_decoders.sh), the ARC, PAK and ZOO methods against arc t,
# nomarch -t and lsar -t (arc_decoders.sh), the LZH and ARJ methods against
# lhasa t and arj t (lzh_arj_decoders.sh); and the peak memory of RAR
# tests, which libarchive decodes (rar_memory.sh). Each prints its own
# table; bench/speed.md keeps the figures.
#   bench/test.sh [zip|arc|lzh|rar]...   the families named, or all four
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(zip arc lzh rar)
for family in "${families[@]}"; do
    case $family in
        zip) "$ROOT/bench/zip_decoders.sh" ;;
        arc) "$ROOT/bench/arc_decoders.sh" ;;
        lzh) "$ROOT/bench/lzh_arj_decoders.sh" ;;
        rar) "$ROOT/bench/rar_memory.sh" ;;
        *)
            echo "bench/test.sh: no family $family (zip, arc, lzh, rar)" >&2
            exit 2
            ;;
    esac
done
