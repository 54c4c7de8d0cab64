#!/bin/sh
# Makes the chain fixtures of the chain and store tests with the openssl CLI.
# Not run by the build; run once and commit its output:
#   sh make-chains.sh
# root.pem          self-signed root CA
# intermediate.pem  CA:TRUE, keyCertSign, issued by the root
# leaf.pem          subjectAltName DNS:hub.example.test, issued by the intermediate
# localhost.pem     subjectAltName DNS:localhost, issued by the intermediate
# revoked.pem       subjectAltName DNS:hub.example.test, revoked by revoked.crl
# agent.pem         common name "Brix Agent", subjectAltName DNS:agent1.example.test
# selfsigned.pem    a self-signed leaf for hub.example.test
# revoked.crl       the intermediate's CRL (openssl ca -gencrl) revoking revoked.pem
# empty.crl         the intermediate's CRL without revoked entries
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/$1.key" 2>/dev/null; }

cat > "$work/ext.cnf" <<'CNF'
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf_ext]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth, codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:hub.example.test
[agent_ext]
basicConstraints = CA:FALSE
extendedKeyUsage = clientAuth
authorityKeyIdentifier = keyid
subjectAltName = DNS:agent1.example.test, IP:10.0.0.1
[localhost_ext]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth, clientAuth
authorityKeyIdentifier = keyid
subjectAltName = DNS:localhost
CNF

key root
openssl req -x509 -new -key "$work/root.key" -subj "/O=Brix Test/CN=Brix Test Root" -days 7300 \
    -set_serial 1 -sha256 -addext "keyUsage=critical,keyCertSign,cRLSign" -out root.pem

issue() {
    name=$1 subject=$2 issuer=$3 ext=$4 serial=$5
    key "$name"
    openssl req -new -key "$work/$name.key" -subj "$subject" -out "$work/$name.csr"
    openssl x509 -req -in "$work/$name.csr" -CA "$issuer.pem" -CAkey "$work/$issuer.key" -set_serial "$serial" \
        -days 7000 -sha256 -extfile "$work/ext.cnf" -extensions "$ext" -out "$name.pem" 2>/dev/null
}
issue intermediate "/O=Brix Test/CN=Brix Test Intermediate" root ca_ext 2
issue leaf "/O=Brix Test/CN=hub.example.test" intermediate leaf_ext 16
issue localhost "/O=Brix Test/CN=localhost" intermediate localhost_ext 17
issue revoked "/O=Brix Test/CN=hub.example.test" intermediate leaf_ext 18
issue agent "/O=Brix Test/CN=Brix Agent" intermediate agent_ext 19
cp "$work/leaf.key" leaf.key

key selfsigned
openssl req -x509 -new -key "$work/selfsigned.key" -subj "/O=Brix Test/CN=hub.example.test" -days 7300 \
    -set_serial 99 -sha256 -addext "subjectAltName=DNS:hub.example.test" -out selfsigned.pem

# CRLs signed by the intermediate through a minimal `openssl ca` set-up.
mkdir -p "$work/ca"
: > "$work/ca/index.txt"
echo 01 > "$work/ca/crlnumber"
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
dir = $work/ca
database = \$dir/index.txt
crlnumber = \$dir/crlnumber
certificate = $PWD/intermediate.pem
private_key = $work/intermediate.key
default_md = sha256
default_crl_days = 7000
policy = any
[any]
CNF
openssl ca -config "$work/ca.cnf" -gencrl -out empty.crl 2>/dev/null
openssl ca -config "$work/ca.cnf" -revoke revoked.pem 2>/dev/null
openssl ca -config "$work/ca.cnf" -gencrl -out revoked.crl 2>/dev/null

# A roots file in the verification store's format: the product roots, then the
# code-signing roots after the "# code-signing" line.
{ cat root.pem; echo "# code-signing"; cat root.pem; } > roots.pem
