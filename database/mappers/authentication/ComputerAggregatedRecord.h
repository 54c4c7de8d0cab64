#pragma once

#include <cstdint>
#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The hardware columns of a computer's row of tbl_computers_aggr: its
/// master and cloning-ticket flags, the hardware it runs on and the resource
/// identifier of that hardware's reliability text.
class CComputerAggregatedRecord
{
public:
    /// Reads the computer's row; false when it has none.
    bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid);
    /// Writes the four columns back to the row of `computerUuid`.
    void Update(otl_connect& connection, DatabaseType type);

    static std::string LoadSql(DatabaseType type);
    static std::string UpdateSql(DatabaseType type);

    std::string computerUuid;
    bool isMaster = false;
    bool hasCloningTickets = false;
    /// Empty for NULL.
    std::string hardwareUuid;
    std::int64_t hardwareStatus = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
