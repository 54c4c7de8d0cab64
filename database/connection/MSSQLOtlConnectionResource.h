#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/connection/OtlConnectionResource.h"

namespace Brix::Database::DALOdbcOtlMSSQL::Common
{

/// A pooled connection to Microsoft SQL Server: XACT_ABORT is switched on as
/// soon as the session is logged on, and the engine reports the identifier
/// of the open transaction.
class CMSSQLOtlConnectionResource : public Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource
{
public:
    /// Reads the identifier with a select that neither commits nor rolls back.
    std::int64_t GetTransactionId() override;
    std::shared_ptr<Brix::Database::Common::CConnectionResource> CreateNew() override;

    static constexpr const char* kXactAbortStatement = "SET XACT_ABORT ON";
    static constexpr const char* kTransactionIdStatement = "SELECT CURRENT_TRANSACTION_ID()";

protected:
    /// The configured string as it is: the SQL Server driver has no such
    /// option, and a static cursor there would be a server-side one.
    std::string DriverConnectionString(const std::string& configured) const override;
    void OnAfterConnect() override;
};

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Common
