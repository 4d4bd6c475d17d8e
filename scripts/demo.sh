#!/usr/bin/env bash
# Builds vncat and vnsys (installing what building them needs) and shows the
# catalog of the bundled sample archive. It runs in build/demo, so a catalog
# saved with F3 or F8 lands in build/demo/ARCLIST.TXT and the checkout stays
# as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
mkdir -p build/demo
cp samples/SAMPLE.ZIP build/demo/
cd build/demo
echo "F3 or F8 saves the catalog in $PWD/ARCLIST.TXT"
exec ../release/vncat /SAMPLE.ZIP
