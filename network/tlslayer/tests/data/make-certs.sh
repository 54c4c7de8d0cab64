#!/bin/sh
# Makes the agent endpoint's test certificates into the directory given: a
# test CA, a server certificate for 127.0.0.1 it signed, client certificates
# of the same CA whose common names name an agent and a server, a client
# certificate of another CA, and the server certificate in its stored forms.
# Keys are P-256; nothing here is a real secret.
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
days=2
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
ca() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -subj "/CN=$2" -days $days \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$1.pem" 2>/dev/null
}
leaf() {  # file ca common-name extended-key-usage [san]
  key "$1"
  openssl req -new -key "$1.key" -subj "/CN=$3" -out "$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=%s\n' "$4" > "$1.ext"
  if [ $# -ge 5 ]; then printf 'subjectAltName=%s\n' "$5" >> "$1.ext"; fi
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days $days \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
ca ca "Agent Endpoint Test CA"
ca other "Other Test CA"
leaf server ca "endpoint-server" serverAuth "IP:127.0.0.1"
leaf agent ca "agent-0001" clientAuth
leaf serverkind ca "server-0001" clientAuth
leaf stranger other "agent-0002" clientAuth
# The server certificate in the stored forms of the settings: PKCS#12 with
# the chain (password in server.p12.pass), and DER certificate then DER key.
printf 'p12-test-pass' > server.p12.pass
openssl pkcs12 -export -inkey server.key -in server.pem -certfile ca.pem -passout file:server.p12.pass \
  -out server.p12 2>/dev/null
openssl x509 -in server.pem -outform DER -out server.der 2>/dev/null
openssl pkey -in server.key -outform DER -out server.key.der 2>/dev/null
