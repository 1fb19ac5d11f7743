#!/usr/bin/env bash
# Installs, only where missing, every Debian package that building, testing and
# the demo need. Safe to run again: it checks before it installs anything.
set -euo pipefail

native_pkgs=(g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev
             clang libclang-rt-14-dev bzip2 xz-utils zstd locales)
windows_pkgs=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
              xvfb xauth x11-apps imagemagick osslsigncode)

want=("${native_pkgs[@]}")
if [ "${SKIP_WINDOWS:-0}" != 1 ]; then want+=("${windows_pkgs[@]}"); fi

say() { printf '[install-deps] %s\n' "$*"; }

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    say "needs root (or sudo) to install packages"; exit 1; fi
else SUDO=; fi

if [ "${SKIP_WINDOWS:-0}" != 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  say "enabling the i386 architecture (for wine32)"
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  say "all ${#want[@]} packages already installed"
  exit 0
fi

say "missing: ${missing[*]}"
if [ "${need_update:-0}" = 1 ] || [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v lock)" ] || [ "${#missing[@]}" -gt 0 ]; then
  say "apt-get update"
  $SUDO apt-get update -qq
fi
say "installing ${#missing[@]} package(s)"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
say "done"
