#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure --timeout 600 -j2
# The fuzz targets need clang; each runs for a short, bounded time.
if command -v clang++ >/dev/null 2>&1; then
    scripts/fuzz.sh
fi
