#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The statements of the refresh-token operations in one engine's form.
struct CRefreshTokenStatements
{
    /// The expiration time of a user's tenth token counted from the latest
    /// expiration (:p1 user); no row while he holds fewer than ten.
    std::string capQuery;
    /// A user's tokens expiring at or before a time (:p1 user, :p2 time).
    std::string capDelete;
    /// One new token row, every column bound.
    std::string insert;
    /// One token of a user (:p1 user, :p2 digest).
    std::string deleteOne;
    /// Every token expiring before a limit (:p1 limit).
    std::string deleteOutdated;
    /// A user's tokens without the two-factor flag (:p1 user).
    std::string selectByUser;
    /// The token of a digest with its user (:p1 digest).
    std::string selectByHash;
};

CRefreshTokenStatements GetRefreshTokenStatements(DatabaseType type);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
