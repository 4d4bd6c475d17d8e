#!/usr/bin/env bash
# Builds vncat and shows the catalog of the bundled sample archive.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target vncat vnsys
cd samples
exec ../build/release/vncat /SAMPLE.ZIP
