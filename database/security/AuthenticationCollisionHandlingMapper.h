#pragma once

#include <string>

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The collision token of each device, kept for the handling of
/// authentication collisions: stored under the device's uuid text, read back
/// and deleted. The operations without a connection work in the transaction
/// that the calling thread runs (they throw "There is no running transaction
/// in current thread" without one). Collision tokens are secrets: they never
/// appear in a log line or an exception text.
class IAuthenticationCollisionHandlingMapper
{
public:
    virtual ~IAuthenticationCollisionHandlingMapper() = default;

    /// True and the token in `token` when one is stored for the device;
    /// `token` is left as it was otherwise.
    virtual bool GetCollisionToken(std::string& token, const std::string& deviceUuid) = 0;
    /// Inserts or replaces the device's collision token.
    virtual void StoreCollisionToken(const std::string& deviceUuid, const std::string& token) = 0;
    virtual void DeleteCollisionToken(const std::string& deviceUuid) = 0;
    virtual void DeleteCollisionTokenOnConnection(const std::string& deviceUuid, otl_connect& connection) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
