#!/bin/sh
# Makes the PKCS#7 fixtures of the signed-data tests with the openssl CLI,
# signed by the chain fixtures' leaf (pki/chain/tests/data, make-chains.sh).
# Not run by the build; run once and commit its output:
#   sh make-signed-data.sh
# attached.p7  SHA-256, leaf as signer, data attached, intermediate included
# keyid.p7     the same with the signer named by subject key identifier
# detached.p7  the same signature without the data
set -eu
cd "$(dirname "$0")"
chain=../../../chain/tests/data
printf 'Signed content of the signed-data tests.\n' > content.txt
sign() {
    openssl cms -sign -binary -md sha256 -in content.txt -signer "$chain/leaf.pem" -inkey "$chain/leaf.key" \
        -certfile "$chain/intermediate.pem" -outform DER "$@"
}
sign -nodetach -out attached.p7
sign -nodetach -keyid -out keyid.p7
sign -out detached.p7
