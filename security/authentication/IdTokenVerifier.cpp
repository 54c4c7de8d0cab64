#include "security/authentication/IdTokenVerifier.h"

#include "infrastructure/utilities/crypto/Pbkdf2.h"

namespace Brix::Authentication::Server
{

namespace
{
// The hash identifier of SHA-256 in the PBKDF2 routine.
constexpr int kSha256 = 5;
}  // namespace

std::string CIdTokenVerifier::ComputeSignature(const std::string& data, const std::string& key) const
{
    return HashPassword::Pbkdf2(kSha256, data, key, kIterations, kSignatureLength);
}

}  // namespace Brix::Authentication::Server
