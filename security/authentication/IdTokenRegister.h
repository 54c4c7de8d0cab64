#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "security/authentication/interfaces/IIdTokenRegister.h"
#include "security/authentication/interfaces/IIdTokenVerifier.h"

namespace Brix::Common::Database
{
class IKeyValueAccessMapper;
}  // namespace Brix::Common::Database

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}  // namespace Brix::Common::Library::Random

namespace Brix::Authentication::Server
{

/// Issues ID tokens valid for one day, signed with the server-wide token
/// secret. The secret is kept in the key-value table in the server's
/// scrambled form; a secret found there in the clear (as older servers kept
/// it) is taken as it is and rewritten scrambled. Any thread; the module
/// reads the secret once at start, and a thread that finds it still missing
/// (the first read failed) loads it under the register's lock.
class CIdTokenRegister : public IIdTokenRegister
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// The key of the secret in the key-value table.
    static constexpr const char* kSecretKey = "WAWCIJNBTVUVTJ-IDSLYH";
    static constexpr std::int32_t kSecretLength = 32;

    /// `clock` gives the issue time of the tokens.
    CIdTokenRegister(std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random,
                     std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValue,
                     std::shared_ptr<IIdTokenVerifier> verifier,
                     Clock clock = &std::chrono::system_clock::now);

    void IssueIdToken(const std::string& issuer, const std::string& audience, const std::string& nonce,
                      const Brix::Common::Services::Authentication::EntityClaims& claims,
                      Brix::Common::Services::Authentication::SignedToken& token) override;

    std::string GetTokenSecret() override;

private:
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
    std::uint32_t m_lifetimeDays = 1;
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> m_keyValue;
    std::shared_ptr<IIdTokenVerifier> m_verifier;
    Clock m_clock;
    std::mutex m_secretLock;
    std::string m_secret;
};

}  // namespace Brix::Authentication::Server
