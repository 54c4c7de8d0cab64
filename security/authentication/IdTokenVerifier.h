#pragma once
#include "security/authentication/interfaces/IIdTokenVerifier.h"

namespace Brix::Authentication::Server
{

/// PBKDF2-HMAC-SHA-256 over the shared routine; no state.
class CIdTokenVerifier : public IIdTokenVerifier
{
public:
    static constexpr unsigned kIterations = 100000;
    static constexpr unsigned kSignatureLength = 32;

    std::string ComputeSignature(const std::string& data, const std::string& key) const override;
};

}  // namespace Brix::Authentication::Server
