#!/bin/sh
# Makes the self-signed certificate fixtures of the certificate tests with the
# openssl CLI. Not run by the build; run once and commit its output:
#   sh make-certificates.sh
# For each key kind it writes <kind>.der and <kind>.pem (the same certificate)
# and <kind>.expected, the serial, validity and SHA-1 fingerprint that
# `openssl x509` prints for it.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
subject='/C=SK/O=Test, Inc./CN=hub.example.test'
names='subjectAltName=DNS:hub.example.test,DNS:*.hub.example.test,IP:10.0.0.1,IP:::1'

make() {
    kind=$1
    serial=$2
    shift 2
    openssl req -x509 -new -key "$work/$kind.key" -subj "$subject" -addext "$names" \
        -days 3650 -set_serial "$serial" "$@" -outform DER -out "$kind.der"
    openssl x509 -inform DER -in "$kind.der" -outform PEM -out "$kind.pem"
    openssl x509 -inform DER -in "$kind.der" -noout -serial -startdate -enddate -fingerprint -sha1 \
        > "$kind.expected"
}

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/rsa-2048.key"
make rsa-2048 0x0102030405 -sha256
cp "$work/rsa-2048.key" "$work/rsa-pss.key"
make rsa-pss 0x8f00112233445566 -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32
for curve in P-256 P-384 P-521; do
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:$curve -out "$work/ecdsa-$curve.key"
done
make ecdsa-P-256 256 -sha256
make ecdsa-P-384 384 -sha384
make ecdsa-P-521 521 -sha512
openssl genpkey -algorithm ED25519 -out "$work/ed25519.key"
make ed25519 25519
openssl genpkey -algorithm ED448 -out "$work/ed448.key"
make ed448 448
