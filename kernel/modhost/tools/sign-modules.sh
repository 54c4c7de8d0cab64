#!/bin/sh
# Makes the project's module-signing keys (once) and the signed stand-in
# module files in the build tree:
#   sign-modules.sh MODPACK OUTDIR SCRAMBLE_KEY_TABLE
# The containers are scrambled with the installation's scramble key table.
# OUTDIR/keys keeps the private keys (never committed); OUTDIR/root.pub is
# the public root key an installation trusts, OUTDIR/signer.txt the signer
# name it expects. The loader goes to OUTDIR/Modules/zq000_64.dat, every
# other module to OUTDIR/Modules/<number>/zq000_64.dat;
# OUTDIR/next/<number>.dat a later build of each, and OUTDIR/refused/ files
# that readers must refuse.
set -eu
modpack=$1
out=$2
table=$3
signer='Brix Module Signing <modules@brix.invalid>'
other='Brix Other Signer <other@brix.invalid>'
mkdir -p "$out/keys" "$out/Modules" "$out/refused" "$out/next"
GNUPGHOME="$out/keys"
export GNUPGHOME
chmod 700 "$GNUPGHOME"
gpg="gpg --batch --yes --quiet --pinentry-mode loopback --passphrase ''"
if ! gpg --list-keys "$signer" >/dev/null 2>&1; then
    $gpg --quick-gen-key 'Brix Module Root <root@brix.invalid>' rsa2048 sign never
    $gpg --quick-gen-key 'Brix Stranger Root <stranger@brix.invalid>' rsa2048 sign never
    $gpg --quick-gen-key "$signer" rsa2048 sign never
    $gpg --quick-gen-key "$other" rsa2048 sign never
    for name in "$signer" "$other"; do
        fpr=$(gpg --with-colons --fingerprint "$name" | awk -F: '/^fpr:/ { print $10; exit }')
        $gpg -u 'Brix Module Root <root@brix.invalid>' --quick-sign-key "$fpr" "$name"
    done
fi
gpg --export 'Brix Module Root <root@brix.invalid>' > "$out/root.pub"
printf '%s' "$signer" > "$out/signer.txt"

# sign CONTAINER SIGNER OUTFILE: a key block with the signer's certified key,
# then the signed container.
sign() {
    $gpg -u "$2" --compress-algo none --digest-algo SHA256 --sign -o "$3.sig" "$1"
    gpg --export "$2" > "$3.key"
    python3 - "$3.key" "$3.sig" "$3" <<'PY'
import sys
body = b'\x01' + open(sys.argv[1], 'rb').read()
if len(body) < 192:
    header = bytes([0xCF, len(body)])
elif len(body) < 8384:
    n = len(body) - 192
    header = bytes([0xCF, (n >> 8) + 192, n & 0xFF])
else:
    header = bytes([0xCF, 0xFF]) + len(body).to_bytes(4, 'big')
open(sys.argv[3], 'wb').write(header + body + open(sys.argv[2], 'rb').read())
PY
    rm -f "$3.sig" "$3.key"
}

# pack OUT NAME VERSION BUILD [OPTIONS]
pack() {
    "$modpack" "$@" --scramble-key-table "$table"
}

tmp=$(mktemp -d)
trap 'gpgconf --kill gpg-agent; rm -rf "$tmp"' EXIT
for module in "1 loader 2.0.35 2.0.36 100" "18 translator 11.3.1 11.3.2 200" "25 pushback 4.2.0 4.2.1 300" "40 confeng 7.1.0 7.1.1 400" "46 tlsmodule 1.0.4 1.0.5 500"; do
    set -- $module
    target="$out/Modules/$1"
    [ "$1" = 1 ] && target="$out/Modules"
    mkdir -p "$target"
    pack "$tmp/$2.bin" "$2" "$3 stand-in" "$5"
    sign "$tmp/$2.bin" "$signer" "$target/zq000_64.dat"
    # A later build of the same module, for reload tests.
    pack "$tmp/$2-next.bin" "$2" "$4 stand-in" "$(($5 + 1))"
    sign "$tmp/$2-next.bin" "$signer" "$out/next/$1.dat"
done
pack "$tmp/crc.bin" translator "11.3.1" 18 --break-crc
sign "$tmp/crc.bin" "$signer" "$out/refused/bad-crc.dat"
pack "$tmp/v4.bin" translator "11.3.1" 18 --header-version 4
sign "$tmp/v4.bin" "$signer" "$out/refused/version-4.dat"
pack "$tmp/other.bin" translator "11.3.1" 18
sign "$tmp/other.bin" "$other" "$out/refused/other-signer.dat"
$gpg -u 'Brix Stranger Root <stranger@brix.invalid>' --compress-algo none --sign -o "$out/refused/stranger.dat" "$tmp/other.bin"
touch "$out/stamp"
