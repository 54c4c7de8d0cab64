#!/bin/sh
# Makes the trust-list fixture of the trust-list tests with the openssl CLI:
# a CertificateTrustList listing the SHA-1 hashes of the chain fixtures' leaf,
# intermediate and root, signed by the leaf with all three carried
# (pki/chain/tests/data, make-chains.sh). Its name is the SHA-1 of
# localhost.pem, the certificate it is fetched for.
# Not run by the build; run once and commit its output:
#   sh make-trust-lists.sh
set -eu
cd "$(dirname "$0")"
chain=../../../chain/tests/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sha1() { openssl x509 -in "$1" -outform DER | openssl dgst -sha1 -r | cut -d' ' -f1; }
cat > "$work/ctl.cnf" <<CNF
asn1 = SEQUENCE:ctl
[ctl]
usage = SEQUENCE:usage
thisUpdate = UTCTIME:261219000000Z
algorithm = SEQUENCE:sha1
subjects = SEQUENCE:subjects
[usage]
purpose = OID:1.3.6.1.5.5.7.3.1
[sha1]
oid = OID:1.3.14.3.2.26
[subjects]
leaf = SEQUENCE:leaf
intermediate = SEQUENCE:intermediate
root = SEQUENCE:root
[leaf]
id = FORMAT:HEX,OCTETSTRING:$(sha1 "$chain/leaf.pem")
[intermediate]
id = FORMAT:HEX,OCTETSTRING:$(sha1 "$chain/intermediate.pem")
[root]
id = FORMAT:HEX,OCTETSTRING:$(sha1 "$chain/root.pem")
CNF
cat "$chain/intermediate.pem" "$chain/root.pem" > "$work/carried.pem"
openssl asn1parse -genconf "$work/ctl.cnf" -out "$work/ctl.der" > /dev/null
openssl cms -sign -binary -md sha256 -nodetach -econtent_type 1.3.6.1.4.1.311.10.1 -in "$work/ctl.der" \
    -signer "$chain/leaf.pem" -inkey "$chain/leaf.key" -certfile "$work/carried.pem" -outform DER \
    -out trust-list.stl
sha1 "$chain/localhost.pem" > trust-list.name
