#pragma once
// The signature of the module's ID tokens. No state: any thread.
#include <string>

namespace Brix::Authentication::Server
{

class IIdTokenVerifier
{
public:
    virtual ~IIdTokenVerifier() = default;

    /// The 32 raw bytes of PBKDF2-HMAC-SHA-256 with `data` as the password
    /// and `key` as the salt, 100000 iterations.
    virtual std::string ComputeSignature(const std::string& data, const std::string& key) const = 0;
};

}  // namespace Brix::Authentication::Server
