#!/bin/sh
# Rebuilds the builder's fixture executables (checked in, so that the native
# tests need no cross compiler). Needs MinGW-w64 i686 and ImageMagick.
#   stub-reloc.exe      resources, then a relocation section; COFF symbols kept
#   stub-rsrc-last.exe  resources as the last section; stripped
#   stub-bare.exe       no resources at all; stripped
set -eu
cd "$(dirname "$0")"
cc=i686-w64-mingw32-gcc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 16x16 xc:none -fill '#1060c0' -draw 'rectangle 2,2 13,13' fixture.ico
i686-w64-mingw32-windres -O coff fixture.rc "$work/fixture.res"
flags="-Os -nostdlib -Wl,-e,_entry -Wl,--subsystem,windows"
$cc $flags -Wl,--dynamicbase fixture.c "$work/fixture.res" -o stub-reloc.exe
$cc $flags -s -Wl,--disable-dynamicbase -Wl,--disable-reloc-section fixture.c "$work/fixture.res" \
    -o stub-rsrc-last.exe
$cc $flags -s -Wl,--disable-dynamicbase -Wl,--disable-reloc-section fixture.c -o stub-bare.exe
