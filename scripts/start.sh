#!/usr/bin/env bash
# Installs what is missing, builds, lays out the demo installation in demo/ and starts the
# launcher from it. The demo is laid out anew on every start, with the users the tool lists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build/bin/wardline-admin demo demo --replace
exec demo/Orvane.App/Suite/wardline
