#!/bin/sh
# Command-line test of pkv: pack, list, verify, extract, the codec commands,
# help, and the one-line errors. Usage: pkv_cli_test.sh PKV [RUNNER]
# (RUNNER, e.g. the Wine wrapper, runs PKV when given). Windows builds print
# CR LF line ends; they are dropped before comparing.
set -u
PKV=$1
RUNNER=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

pkv() { $RUNNER "$PKV" "$@"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect STATUS DESCRIPTION -- runs the rest, keeps stdout in out, stderr in err
expect() {
  want=$1; what=$2; shift 3
  pkv "$@" >out.raw 2>err.raw </dev/null
  got=$?
  tr -d '\r' <out.raw >out; tr -d '\r' <err.raw >err
  [ "$got" = "$want" ] || { fail "$what: exit $got, wanted $want"; cat err; }
}

mkdir -p tree/docs tree/empty/deeper
printf 'hello\n' >tree/docs/readme.txt
: >tree/zero
head -c 200000 /dev/urandom >tree/random.bin
printf 'PRODUCT CLI Test|cli\nCOMPONENT Core|1.0.0.0|readme.txt\n' >manifest.txt

expect 0 "tool help" -- --help
grep -q '^Usage: pkv COMMAND' out || fail "tool help text"
for command in pack list extract verify compress decompress; do
  expect 0 "$command help" -- "$command" --help
  grep -q "^Usage: pkv $command" out || fail "$command help text"
done
expect 2 "unknown command" -- frobnicate
grep -q "^pkv: unknown command 'frobnicate'" err || fail "unknown command message"

expect 0 "pack" -- pack out.pkv -C tree . --manifest manifest.txt
grep -q '^START COMPRESSION USING OVNLIB$' out || fail "pack lines on stdout"
[ ! -s err ] || { fail "pack printed on stderr"; cat err; }
expect 0 "list" -- list out.pkv
grep -q '^# files    : 3$' out || { fail "list count"; cat out; }
grep -q '^           : random.bin(200000 bytes)$' out || fail "list entry"
grep -q '^PRODUCT CLI Test|cli$' out || fail "list manifest"
expect 0 "verify" -- verify out.pkv
grep -q '^out.pkv: sound: 3 files (200006 bytes), 3 directories' out || { fail "verify verdict"; cat out; }
expect 0 "extract" -- extract out.pkv dest
diff -r tree dest >/dev/null || fail "extracted tree differs"
[ -d dest/empty/deeper ] || fail "empty directories"
expect 1 "second extract" -- extract out.pkv dest
grep -q "^pkv: cannot extract 'out.pkv': cannot create '.*': it exists already$" err ||
  { fail "second extract message"; cat err; }

# A block-size setting: the payload's streams carry it, the rest is as before.
expect 0 "pack -p" -- pack out20.pkv -C tree . --manifest manifest.txt -p 20
expect 0 "verify -p" -- verify out20.pkv
grep -q '^out20.pkv: sound: 3 files (200006 bytes), 3 directories' out || { fail "verify -p"; cat out; }
expect 0 "extract -p" -- extract out20.pkv dest20
diff -r tree dest20 >/dev/null || fail "tree of pack -p differs"
expect 2 "pack bad setting" -- pack bad.pkv -C tree . -p 0
[ ! -e bad.pkv ] || fail "a refused pack -p left its output"

expect 1 "missing container" -- list missing.pkv
[ "$(cat err)" = "pkv: cannot open 'missing.pkv': No such file or directory" ] ||
  { fail "missing message"; cat err; }
head -c 1000 out.pkv >cut.pkv
expect 1 "verify truncated" -- verify cut.pkv
grep -q '^cut.pkv: DAMAGED: ' out || { fail "damaged verdict"; cat out; }
expect 1 "extract truncated" -- extract cut.pkv cutdest
grep -q "^pkv: cannot extract 'cut.pkv': the container is damaged or truncated$" err ||
  { fail "truncated message"; cat err; }
expect 1 "absolute item" -- pack abs.pkv "$work/tree"
grep -q "items must be relative" err || { fail "absolute item message"; cat err; }
[ ! -e abs.pkv ] || fail "a refused pack left its output"

expect 0 "compress" -- compress tree/random.bin random.z -p 3
expect 0 "decompress" -- decompress random.z random.out
cmp -s tree/random.bin random.out || fail "file round trip"
$RUNNER "$PKV" compress - - <tree/random.bin >piped.z 2>piped.err
[ "$(head -c 2 piped.z | od -An -tx1 | tr -d ' \n')" = "fe49" ] || fail "banner in compressed stdout"
grep -q 'Encoded using Quickset library' piped.err || fail "banner not on stderr"
$RUNNER "$PKV" decompress - - <piped.z >piped.out 2>/dev/null
cmp -s tree/random.bin piped.out || fail "piped round trip"
head -c 5000 random.z >random.cut
expect 1 "decompress cut" -- decompress random.cut cut.out
grep -q "^pkv: cannot decompress 'random.cut'" err || { fail "cut stream message"; cat err; }
expect 2 "bad setting" -- compress tree/zero z.z -p 200

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all pkv command-line checks passed"
