#!/bin/sh
# Makes the test certificates into the directory given: a test CA and a
# server certificate for localhost and 127.0.0.1 it signed, a certificate of
# the same CA for another name, a certificate of the same CA for localhost
# whose extended key usage allows client authentication only, and a
# certificate for localhost signed by a second, unknown CA. Keys are P-256;
# nothing here is a real secret.
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
days=2
subj() { openssl req -new -key "$1.key" -subj "/CN=$2" -out "$1.csr" 2>/dev/null; }
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
ca() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -subj "/CN=$2" -days $days \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$1.pem" 2>/dev/null
}
leaf() {  # name ca san [extended key usage]
  key "$1"
  subj "$1" "$1"
  printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=%s\nsubjectAltName=%s\n' "${4:-serverAuth}" "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days $days \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
ca ca "Brix Test CA"
ca rogue "Unknown Test CA"
leaf server ca "DNS:localhost,IP:127.0.0.1"
leaf wrong ca "DNS:other.example"
leaf clientonly ca "DNS:localhost,IP:127.0.0.1" clientAuth
leaf stranger rogue "DNS:localhost,IP:127.0.0.1"
