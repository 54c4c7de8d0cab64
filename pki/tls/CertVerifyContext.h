#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pki/chain/TrustResult.h"

namespace LorvSsl
{

/// A replaceable verifier of the chain a TLS server presented (chain blob:
/// records of a 32-bit little-endian length and a DER certificate, leaf
/// first). Chain status bits go to `*status`.
class CertVerifyContext
{
public:
    virtual ~CertVerifyContext() = default;
    virtual Brix::Pki::LorvVerifyTrustResult Verify(const void* chain, std::size_t size,
                                                    std::uint32_t* status, const std::string& host) = 0;
};

}  // namespace LorvSsl
