#pragma once
// Small stand-ins of the identity services' tests: a random generator whose
// passwords a test chooses, so session states are known in advance, and an
// ID token register that records what it was asked to issue.
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/id_token.pb.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "security/authentication/interfaces/IIdTokenRegister.h"

namespace Brix::Testing
{

/// Passwords "state-0000000001", "state-0000000002", ... (16 characters), or
/// always `fixed` when set; the other draws come from the system generator.
class CCountingRandom : public Brix::Common::Library::Random::CRandomGenerator
{
public:
    using CRandomGenerator::GeneratePassword;
    std::string GeneratePassword() override
    {
        const int number = ++draws;
        if (!fixed.empty())
            return fixed;
        return State(number);
    }
    static std::string State(int number)
    {
        std::string digits = std::to_string(number);
        return "state-" + std::string(10 - digits.size(), '0') + digits;
    }

    std::string fixed;
    std::atomic<int> draws{0};
};

class CRecordingIdTokenRegister : public Brix::Authentication::Server::IIdTokenRegister
{
public:
    struct Issued
    {
        std::string issuer;
        std::string audience;
        std::string nonce;
        Brix::Common::Services::Authentication::EntityClaims claims;
    };
    static constexpr const char* kSecret = "k3yK3yk3yK3yk3yK3yk3yK3yk3yK3y01";

    void IssueIdToken(const std::string& issuer, const std::string& audience, const std::string& nonce,
                      const Brix::Common::Services::Authentication::EntityClaims& claims,
                      Brix::Common::Services::Authentication::SignedToken& token) override
    {
        std::lock_guard lock(mutex);
        issued.push_back({issuer, audience, nonce, claims});
        if (fail)
            throw std::runtime_error("the register failed");
        token.mutable_header()->set_type("JWT");
        token.mutable_payload()->set_subject(claims.device_entity_claims().uuid().uuid());
        token.set_signature(std::string(32, 's'));
    }
    std::string GetTokenSecret() override
    {
        ++secretReads;
        return kSecret;
    }

    std::mutex mutex;
    std::vector<Issued> issued;
    bool fail = false;
    std::atomic<int> secretReads{0};
};

}  // namespace Brix::Testing
