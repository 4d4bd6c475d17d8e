#!/usr/bin/env bash
# Writes cmake/vncat_hot_text.ld: the list of the functions a catalog run
# executes, which the release link of vncat places side by side at the
# start of the program's text.
#
# The kernel maps a program's pages in windows of 64 KB around each first
# touch, so code that a run executes, spread over the whole text, brings
# nearly all of the text in (some 600 KB of 680 KB); gathered together it
# is some 170 KB. That is the larger part of a small run's peak memory
# (/usr/bin/time %M) and of its page faults.
#
# The list comes from callgrind runs of vncat on an archive of each kind:
# F3, F8 and Esc with keys on a pipe, the listing on standard output, a
# 520-member catalog paged, a run on a terminal (script(1)). A function
# the list misses still works; it only sits with the rest of the text.
# Run this again when the catalog path changes much:
#
#   bench/hot_text.sh          build in build/hot-text, write the list
#
# Needs valgrind, script (bsdutils), python3 and the GNU toolchain.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$ROOT/bench/common.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build/hot-text}
OUT=$ROOT/cmake/vncat_hot_text.ld
export TZ=UTC LC_ALL=C

NeedTools valgrind script python3 nm
# The same objects as the release build, with a link map and without the
# list itself, so nothing of an older list steers what is measured.
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF \
    -DVANTREL_HOT_TEXT=OFF "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map=$BUILD_DIR/vncat.map" >/dev/null
BuildVncat

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-hot-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
F=$ROOT/tests/fixtures
for a in zip/cp437.zip zip/comment600.zip zip/names.zip zip/many520.zip arc/sample.arc arc/many520.arc lzh/level0.lzh lzh/level1.lzh \
    lzh/level2.lzh lzh/many520.lzh pak/three10.pak zoo/three.zoo; do
    cp "$F/$a" "$WORK/$(basename "$a")"
done
cd "$WORK"
printf '\e[13~' >F3.KEY
printf '\e[19~' >F8.KEY
printf '\e' >ESC.KEY
{ printf '\r%.0s' {1..13}; printf '\e[13~'; } >PAGED.KEY

n=0
Profile() {  # Profile KEYS ARCHIVE: one callgrind run with KEYS on a pipe
    n=$((n + 1))
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$WORK/cg.$n" \
        "$VNCAT" "/$2" <"$1" >/dev/null 2>&1 || true
}
for a in cp437.zip comment600.zip names.zip sample.arc level0.lzh level1.lzh level2.lzh three10.pak three.zoo; do
    rm -f ARCLIST.TXT
    Profile F3.KEY "$a"
    Profile F8.KEY "$a"
    Profile ESC.KEY "$a"
done
for a in many520.zip many520.arc many520.lzh; do Profile PAGED.KEY "$a"; done
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$WORK/cg.stdout" \
    "$VNCAT" /cp437.zip </dev/null >/dev/null 2>&1 || true
(sleep 3; printf '\e[13~'; sleep 2; printf '\e'; sleep 1) |
    TERM=xterm-256color script -qec "valgrind --tool=callgrind --demangle=no \
        --callgrind-out-file=$WORK/cg.terminal $VNCAT /cp437.zip" /dev/null >/dev/null 2>&1 || true

nm --defined-only "$VNCAT" >symbols.txt
python3 - "$BUILD_DIR/vncat.map" symbols.txt "$OUT" cg.* <<'PY'
import re, sys

map_path, symbols_path, out_path, *profiles = sys.argv[1:]

executed = set()
for path in profiles:
    for line in open(path, errors='replace'):
        m = re.match(r'c?fn=\(\d+\) (\S+)', line)
        if m:
            executed.add(m.group(1))

addresses = set()
for line in open(symbols_path):
    parts = line.split()
    if len(parts) == 3 and parts[1] in 'tTwW' and parts[2] in executed:
        addresses.add(int(parts[0], 16))

# The input sections of the program's text, from the link map: name,
# address, size and the file they come from.
sections = []
text = open(map_path).read()
text = text[text.index('\n.text '):]
text = text[:text.index('\n.fini')]
pending = None
for line in text.splitlines():
    one = re.match(r' (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
    name_only = re.match(r' (\.text\S*)$', line)
    rest = re.match(r'\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
    if one:
        sections.append((one.group(1), int(one.group(2), 16), int(one.group(3), 16), one.group(4)))
        pending = None
    elif name_only:
        pending = name_only.group(1)
    elif rest and pending:
        sections.append((pending, int(rest.group(1), 16), int(rest.group(2), 16), rest.group(3)))
        pending = None

def Pattern(name, origin):
    # A function's own section is named after it; a plain .text (start-up
    # files, libgcc, libc_nonshared) is named by its file: archive:member.
    if name not in ('.text', '.text.unlikely', '.text.hot', '.text.startup', '.text.exit'):
        return f'*({name})'
    m = re.match(r'(?:.*/)?([^/(]+)\(([^)]+)\)$', origin)
    where = f'*{m.group(1)}:{m.group(2)}' if m else '*' + origin.rsplit('/', 1)[-1]
    return f'{where}({name})'

patterns = []
for name, start, size, origin in sections:
    if size and any(start <= a < start + size for a in addresses):
        pattern = Pattern(name, origin)
        if pattern not in patterns:
            patterns.append(pattern)

with open(out_path, 'w') as out:
    out.write('/* The functions a catalog run executes, first in the text: written by\n'
              '   bench/hot_text.sh from callgrind runs; do not edit by hand. */\n')
    out.write('SECTIONS\n{\n  .text.catalog :\n  {\n')
    # The start-up files' code runs in every run.
    for start in ('*Scrt1.o', '*crti.o', '*crtbeginS.o', '*crtendS.o', '*crtn.o'):
        out.write(f'    {start}(.text)\n')
    for pattern in patterns:
        if not any(pattern.startswith(s + '(') for s in ('*Scrt1.o', '*crti.o', '*crtbeginS.o', '*crtendS.o', '*crtn.o')):
            out.write(f'    {pattern}\n')
    # _fini, called at every exit, would otherwise sit alone after the rest
    # of the text and bring its last window in; crti.o's part and crtn.o's
    # stay in that order, one routine.
    out.write('    KEEP (*(SORT_NONE(.fini)))\n')
    out.write('  }\n}\nINSERT BEFORE .text;\n')
print(f'bench: {len(patterns)} sections of {len(executed)} functions executed -> {out_path}', file=sys.stderr)
PY
