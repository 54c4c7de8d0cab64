#!/bin/sh
# Makes the certificates of the HTTPS check tests into the directory given:
# authority "crl" (with a CRL that revokes leaf "revoked") and authority
# "nocrl" (no CRL anywhere); their leaves "good" (nocrl, h.example), "valid"
# (crl, h.example), "revoked" (crl), "expired" (nocrl, validity in 2020) and
# a self-signed "self". trust.pem holds both authorities and the CRL, the
# way a system trust file would. Each leaf's chain blob (a 32-bit
# little-endian length and the DER certificate) is <name>.blob. Keys are
# P-256; nothing here is a real secret.
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
authority() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -subj "/CN=Brix $1 test CA" -days 2 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$1.pem" 2>/dev/null
  mkdir -p "$1.db"
  : > "$1.db/index.txt"
  echo 1000 > "$1.db/serial"
  echo 1000 > "$1.db/crlnumber"
  cat > "$1.cnf" <<CNF
[ca]
default_ca = this
[this]
dir = $1.db
database = \$dir/index.txt
serial = \$dir/serial
crlnumber = \$dir/crlnumber
new_certs_dir = \$dir
certificate = $1.pem
private_key = $1.key
default_md = sha256
default_crl_days = 2
policy = any
unique_subject = no
[any]
commonName = supplied
[leaf]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:h.example
CNF
}
leaf() {  # name authority [start end]
  key "$1"
  openssl req -new -key "$1.key" -subj "/CN=$1" -out "$1.csr" 2>/dev/null
  if [ $# -gt 2 ]; then
    dates="-startdate $3 -enddate $4"
  else
    dates="-days 2"
  fi
  openssl ca -batch -config "$2.cnf" -extensions leaf $dates -in "$1.csr" -out "$1.pem" >/dev/null 2>&1
}
blob() {
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
  python3 - "$1.der" "$1.blob" <<'PY'
import struct, sys
der = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(struct.pack('<I', len(der)) + der)
PY
}
authority crl
authority nocrl
leaf valid crl
leaf revoked crl
leaf good nocrl
leaf expired nocrl 20200101000000Z 20200102000000Z
openssl ca -batch -config crl.cnf -revoke revoked.pem >/dev/null 2>&1
openssl ca -batch -config crl.cnf -gencrl -out crl.crl >/dev/null 2>&1
key self
openssl req -x509 -new -key self.key -subj "/CN=h.example" -days 2 -addext "subjectAltName=DNS:h.example" \
  -out self.pem 2>/dev/null
cat crl.pem crl.crl nocrl.pem > trust.pem
for name in valid revoked good expired self; do blob "$name"; done
