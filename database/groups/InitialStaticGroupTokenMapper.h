#pragma once

#include <string>

namespace Brix::Common::Database
{

/// Issues and checks the signed tokens that agent installers carry to name
/// the static group a newly enrolled computer goes to. A token is valid only
/// for the database that issued it.
class IInitialStaticGroupTokenMapper
{
public:
    virtual ~IInitialStaticGroupTokenMapper() = default;

    /// A new token for the group (its uuid text, kept as given); creates the
    /// database's secret on first use. Every call gives another token.
    virtual void GetStaticGroupToken(const std::string& groupUuid, std::string& token) = 0;
    /// True with the group text when the token is one of this database's;
    /// false, leaving `groupUuid` unchanged, otherwise. Never creates the
    /// secret.
    virtual bool ExtractStaticGroupToken(const std::string& token, std::string& groupUuid) = 0;
};

}  // namespace Brix::Common::Database
