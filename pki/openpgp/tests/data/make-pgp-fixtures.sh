#!/bin/sh
# Makes the OpenPGP fixtures of the signed-content tests with gpg and a small
# Python step. Not run by the build; run once and commit its output:
#   sh make-pgp-fixtures.sh
# Writes:
#   content.txt               the signed bytes
#   signed.gpg                signed by the signer key, SHA-256, no compression
#   signed-compressed.gpg     the same with gpg's default compression
#   signer.pub, root.pub      the two RSA public keys (binary export)
#   signer.fpr                the signer key's v4 fingerprint as gpg prints it
#   keyblock-signed.gpg       a key block (the signer key and User ID certified
#                             by the root key) followed by signed.gpg
set -eu
cd "$(dirname "$0")"
GNUPGHOME=$(mktemp -d)
export GNUPGHOME
trap 'gpgconf --kill all; rm -rf "$GNUPGHOME"' EXIT
gpg="gpg --batch --yes --pinentry-mode loopback --passphrase ''"
root='Test Root <root@example.test>'
signer='Test Signer <signer@example.test>'
$gpg --quick-gen-key "$root" rsa2048 sign never
$gpg --quick-gen-key "$signer" rsa2048 sign never
printf 'Module content signed for the OpenPGP tests.\nSecond line.\n' > content.txt
$gpg -u "$signer" --compress-algo none --digest-algo SHA256 --sign -o signed.gpg content.txt
$gpg -u "$signer" --digest-algo SHA256 --sign -o signed-compressed.gpg content.txt
signerfpr=$(gpg --with-colons --fingerprint "$signer" | awk -F: '/^fpr:/ { print $10; exit }')
printf '%s\n' "$signerfpr" > signer.fpr
$gpg -u "$root" --quick-sign-key "$signerfpr" "$signer"
gpg --export "$root" > root.pub
gpg --export "$signer" > signer.pub
python3 - signer.pub signed.gpg keyblock-signed.gpg <<'PY'
import sys

certified = open(sys.argv[1], 'rb').read()
body = b'\x01' + certified
# New-format header of packet tag 15 with a two- or five-octet length.
if len(body) < 192:
    header = bytes([0xCF, len(body)])
elif len(body) < 8384:
    n = len(body) - 192
    header = bytes([0xCF, (n >> 8) + 192, n & 0xFF])
else:
    header = bytes([0xCF, 0xFF]) + len(body).to_bytes(4, 'big')
open(sys.argv[3], 'wb').write(header + body + open(sys.argv[2], 'rb').read())
PY
