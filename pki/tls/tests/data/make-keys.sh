#!/bin/sh
# Makes the key forms of the credential-holder tests into the directory
# given: an RSA key as an unencrypted PKCS #8 PEM block (pkcs8.pem), as a
# PKCS #1 PEM block (pkcs1.pem), as an encrypted PKCS #8 block
# (encrypted.pem, password "test"), its PKCS #1 DER bytes (pkcs1.der) and a
# self-signed certificate for it (cert.pem). Nothing here is a real secret.
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out pkcs8.pem 2>/dev/null
openssl rsa -in pkcs8.pem -traditional -out pkcs1.pem 2>/dev/null
openssl rsa -in pkcs8.pem -traditional -outform DER -out pkcs1.der 2>/dev/null
openssl pkcs8 -topk8 -in pkcs8.pem -v2 aes256 -passout pass:test -out encrypted.pem 2>/dev/null
openssl req -x509 -new -key pkcs8.pem -subj "/CN=localhost" -days 2 -out cert.pem 2>/dev/null
