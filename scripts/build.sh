#!/usr/bin/env bash
# Installs what is missing and builds the project into build/ (extra arguments go to CMake).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build
