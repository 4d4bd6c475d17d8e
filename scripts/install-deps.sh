#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing. With no
# option, what building vncat and vnsys and running them takes (the demo);
# each option adds a task's tools:
#   --tests    the test suite and CI: googletest, tmux, Xvfb, xterm,
#              ImageMagick, the console fonts, valgrind
#   --fuzz     clang with libFuzzer
#   --package  checking the Debian package (package-check.sh): lintian,
#              hardening-check, blhc, debootstrap, the man page checkers
#   --bench    the benchmarks and the listers they time vncat against
#              (bench/run.sh, bench/readers.sh, bench/speed.sh)
#   --lint     clang-format and clang-tidy
# As root it installs with apt-get, otherwise through sudo when sudo lets
# the user in; otherwise (no sudo, or sudo refuses) it names what is
# missing, says that root is needed, and fails with status 1. With
# everything there it needs neither.
set -euo pipefail

# What the programs need at run time comes with Debian itself (libc6,
# libtinfo6) but libchafa0, which shows the pictures, and the member
# test's liblhasa0 (LZH methods) and libarchive13 (RAR). dpkg-dev gives the
# release build Debian's build flags (dpkg-buildflags) and packs the .deb.
# The member decoders open zlib, libbz2 and liblzma the same way; building
# them takes only the three libraries' headers.
core=(g++ cmake make dpkg-dev libchafa0 liblhasa0 libarchive13 zlib1g-dev libbz2-dev liblzma-dev)
extra=()
for option in "$@"; do
    case $option in
        --tests) extra+=(libgtest-dev libgmock-dev tmux xvfb xterm imagemagick console-setup-linux valgrind
                         python3 python3-jsonschema screen netpbm zip unzip p7zip-full unar lhasa arj nomarch sharutils) ;;
        --fuzz) extra+=(clang libclang-rt-14-dev) ;;
        --package) extra+=(file groff mandoc man-db lintian devscripts blhc debootstrap) ;;
        --bench) extra+=(libbenchmark-dev hyperfine valgrind time python3 zip unzip arc jlha-utils nomarch lhasa unar arj sharutils) ;;
        --lint) extra+=(clang-format-14 clang-tidy-14) ;;
        *)
            echo "install-deps.sh: unknown option $option (--tests, --fuzz, --package, --bench, --lint)" >&2
            exit 2
            ;;
    esac
done

Installed() {
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

missingCore=()
missingExtra=()
for p in "${core[@]}"; do Installed "$p" || missingCore+=("$p"); done
for p in "${extra[@]}"; do Installed "$p" || missingExtra+=("$p"); done
missing=("${missingCore[@]}" "${missingExtra[@]}")
((${#missing[@]})) || exit 0

# sudo when it lets this user in: at once (sudo -n), or, on a terminal,
# after the password, which sudo asks on the terminal. A user sudo refuses
# gets the same line as a machine without sudo, not sudo's own refusal.
MaySudo() {
    command -v sudo >/dev/null 2>&1 || return 1
    sudo -n true >/dev/null 2>&1 && return 0
    [[ -t 0 ]] && sudo -v 2>/dev/null
}
if ((EUID == 0)); then
    asRoot=()
elif MaySudo; then
    asRoot=(sudo)
else
    echo "install-deps.sh: run as root, or install these packages: ${missing[*]}" >&2
    echo "install-deps.sh: (as root: apt-get install ${missing[*]})" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
"${asRoot[@]}" apt-get update -qq
# The programs' own needs without what their packages merely recommend: the
# compiler alone would bring a graphics library stack.
if ((${#missingCore[@]})); then
    "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missingCore[@]}"
fi
if ((${#missingExtra[@]})); then
    "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missingExtra[@]}"
fi
