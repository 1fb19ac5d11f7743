#!/bin/sh
# A built setup.exe signed with osslsigncode still runs and finds its ARCHIVE.
#   sign_and_run.sh WINE_RUN ZV_EMBED_EXE PROBE_EXE WORK_DIR
# zv-embed (the Windows build, under Wine) embeds a 100000-byte container
# into the probe, a throwaway self-signed key signs it, osslsigncode verifies
# it, and the signed probe runs under Wine. Exit 77 (skipped) without
# osslsigncode or openssl.
#
# Wine's output goes to files: Wine's helper processes outlive the program
# for a while and would hold a pipe to ctest open until they end.
set -eu
wine_run=$1 embed=$2 probe=$3 work=$4
for tool in osslsigncode openssl; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIP: $tool not found; signing a built setup.exe not checked"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$probe" probe.exe
head -c 100000 /dev/urandom > container.bin
"$wine_run" "$embed" probe.exe container.bin setup.exe >embed.log 2>&1 </dev/null || {
  cat embed.log
  exit 1
}
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=zv test signer" \
  -addext extendedKeyUsage=codeSigning -keyout key.pem -out cert.pem >/dev/null 2>&1
osslsigncode sign -certs cert.pem -key key.pem -n zvtest -in setup.exe -out signed.exe >/dev/null
osslsigncode verify -CAfile cert.pem -in signed.exe | grep -q "Signature verification: ok"
"$wine_run" signed.exe container.bin >probe.log 2>&1 </dev/null || {
  cat probe.log
  exit 1
}
cat probe.log
cd ..
rm -rf "$work"
echo "signed setup.exe runs and finds its container"
