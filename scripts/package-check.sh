#!/usr/bin/env bash
# Builds the .deb, checks what it holds and declares, unpacks it into a
# scratch root and runs that vncat on the sample archive in key-script mode.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --package
# A build of its own without the tests, so that packing rebuilds nothing.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
cmake --build build/package -j"$(nproc)"
rm -f build/package/vantrel_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/vantrel_*.deb | head -1)
echo "package: $deb"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/vncat ./usr/bin/vnsys ./usr/share/man/man1/vncat.1 ./usr/share/man/man1/vnsys.1; do
    grep -q " $path" <<<"$contents" || { echo "missing in package: $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q "libc6" <<<"$depends" || { echo "the package declares no shared-library dependencies"; exit 1; }
grep -q "libtinfo" <<<"$depends" || { echo "the package does not depend on libtinfo"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
mkdir "$scratch/work"
cp samples/SAMPLE.ZIP "$scratch/work/"
(cd "$scratch/work" && printf '\eOR' | "$scratch/root/usr/bin/vncat" /SAMPLE.ZIP >/dev/null)
grep -q "Archive: SAMPLE.ZIP" "$scratch/work/ARCLIST.TXT" || { echo "the packaged vncat wrote no catalog"; exit 1; }
man -l "$scratch/root/usr/share/man/man1/vncat.1" >/dev/null 2>&1 || true
for page in man/vncat.1 man/vnsys.1; do
    warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { echo "groff warnings in $page: $warnings"; exit 1; }
    lint=$(mandoc -Tlint "$page" 2>&1 || true)
    [[ -z $lint ]] || { echo "mandoc -Tlint in $page: $lint"; exit 1; }
done
echo "package check passed"
