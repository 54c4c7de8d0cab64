#!/bin/sh
# Makes the RSA and ECDSA fixtures of the signature tests with the openssl
# CLI. Not run by the build; run once from this folder and commit the output.
# Keys are thrown away; only public parts and signatures are kept:
#   rsa-<bits>.n         modulus, big-endian (exponent 65537)
#   rsa-<bits>-<hash>-pkcs1.sig, rsa-<bits>-<hash>-pss.sig (salt = digest length)
#   rsa-2048-sha256-noparams.sig, rsa-2048-sha256-bare.sig: PKCS#1 v1.5 blocks
#                        whose DigestInfo omits the NULL parameters, or that
#                        carry the bare digest
#   ecdsa-<curve>.pub    uncompressed point 04 || x || y
#   ecdsa-<curve>.sig    DER signature over the message with the curve's hash
#   message.txt          the signed bytes
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'Signed with openssl for the signature library tests.\n' > message.txt

# 2048 bits and 2088 bits (a modulus that is not a whole number of 64-bit words).
for bits in 2048 2088; do
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -pkeyopt rsa_keygen_pubexp:65537 \
        -out "$work/rsa.pem" 2>/dev/null
    openssl pkey -in "$work/rsa.pem" -noout -text 2>/dev/null | awk '/^modulus:/{m=1;next} /^publicExponent/{m=0} m' \
        | tr -d ' :\n' | sed 's/^00//' | xxd -r -p > rsa-$bits.n
    for hash in sha1 sha256 sha384 sha512; do
        openssl dgst -$hash -sign "$work/rsa.pem" -out rsa-$bits-$hash-pkcs1.sig message.txt
        openssl dgst -$hash -sign "$work/rsa.pem" -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest \
            -out rsa-$bits-$hash-pss.sig message.txt
    done
    if [ $bits = 2048 ]; then
        openssl dgst -sha256 -binary message.txt > "$work/digest"
        { printf '\060\057\060\013\006\011\140\206\110\001\145\003\004\002\001\004\040'; cat "$work/digest"; } \
            > "$work/noparams"
        openssl pkeyutl -sign -inkey "$work/rsa.pem" -in "$work/noparams" -out rsa-2048-sha256-noparams.sig
        openssl pkeyutl -sign -inkey "$work/rsa.pem" -in "$work/digest" -out rsa-2048-sha256-bare.sig
    fi
done

for pair in P-256:prime256v1:sha256:65 P-384:secp384r1:sha384:97 P-521:secp521r1:sha512:133; do
    IFS=: read -r name curve hash length <<EOT
$pair
EOT
    openssl ecparam -genkey -name $curve -noout -out "$work/ec.pem"
    openssl ec -in "$work/ec.pem" -pubout -outform DER 2>/dev/null | tail -c $length > ecdsa-$name.pub
    openssl dgst -$hash -sign "$work/ec.pem" -out ecdsa-$name.sig message.txt
done
