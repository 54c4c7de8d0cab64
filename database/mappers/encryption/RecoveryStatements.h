#pragma once

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The text of one statement in both dialects.
struct CRecoveryStatement
{
    const char* mssql;
    const char* mysql;

    const char* For(DatabaseType type) const { return type == DatabaseType::MSSQL ? mssql : mysql; }
};

/// The statements of the recovery material store, as issued.
namespace RecoveryStatements
{
extern const CRecoveryStatement kStorePassword;
extern const CRecoveryStatement kStoreData;
extern const CRecoveryStatement kPasswordsForComputer;
extern const CRecoveryStatement kPasswordsForWorkstation;
extern const CRecoveryStatement kLatestPasswords;
extern const CRecoveryStatement kDataForComputer;
extern const CRecoveryStatement kDataForWorkstation;
extern const CRecoveryStatement kLatestData;
extern const CRecoveryStatement kDistinctDataIds;
extern const CRecoveryStatement kDistinctPasswordIds;
}  // namespace RecoveryStatements

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
