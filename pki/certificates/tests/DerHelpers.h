#pragma once
// DER elements from hexadecimal text for the certificate tests.

#include "pki/crypto/Asn1.h"
#include "pki/testing/Hex.h"
#include "pki/testing/TestData.h"

#include <string>

namespace Brix::Testing
{

/// The bytes of hexadecimal text; spaces are skipped.
inline Pki::ByteArray HexBytes(const std::string& hex)
{
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    return ToByteArray(FromHex(digits));
}

/// The element parsed from hexadecimal DER, its whole tree decoded.
inline Pki::CountedPtr<Pki::ASN1> Der(const std::string& hex)
{
    return Pki::ASN1::Create(HexBytes(hex), true);
}

}  // namespace Brix::Testing
