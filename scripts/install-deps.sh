#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when they are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc
    libsqlite3-dev libsodium-dev libzip-dev libcurl4-openssl-dev
    unixodbc-dev tdsodbc odbc-postgresql postgresql
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool trayer x11-utils sqlite3
    xdg-utils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
else
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
