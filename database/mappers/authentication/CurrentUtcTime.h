#pragma once

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// Sets the message to the current UTC time, to the whole second.
void SetToCurrentUtcTime(Brix::Common::DataDefinition::Common::UTCTime& time);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
