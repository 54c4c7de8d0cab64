/*
 * Reads and stores three credentials, each as a value under a fixed key. Both methods work on the
 * connection of their frame and share the key constants, so one finds what the other wrote.
 */
#include "database/mappers/KeyValuePairs.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "database/transactions/TransactionWork.h"

// The API credentials of the two-factor service, kept in the key-value
// table: the account identifier as given, key and secret scrambled so the
// table never holds them in clear.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
// These keys name values already in the table; after a change here, values stored under the former
// key are no longer found.
constexpr const char* kAccountIdKey = "zelkor-seat-id";
constexpr const char* kApiKeyKey = "zelkor-key";
constexpr const char* kApiSecretKey = "zelkor-secret";
}  // namespace

void CSecurityManagementMapper::ReadTwoFactorCredentials(std::string& accountId, std::string& apiKey,
                                                         std::string& apiSecret)
{
    RunFrame({},
             [&](FrameContext& frame)
             {
                 auto& connection = frame.work.GetConnection();
                 // The results go straight into the caller's strings, so a failure in a later read
                 // leaves the earlier ones already overwritten.
                 accountId = ReadKeyValue(connection, m_databaseType, kAccountIdKey);
                 // ScrambleText is applied both on storing and on reading, so the round trip
                 // depends on a second pass undoing the first. Changing it would make stored keys
                 // and secrets unreadable.
                 apiKey = ScrambleText(ReadKeyValue(connection, m_databaseType, kApiKeyKey));
                 apiSecret = ScrambleText(ReadKeyValue(connection, m_databaseType, kApiSecretKey));
             });
}

void CSecurityManagementMapper::StoreTwoFactorCredentials(const std::string& accountId,
                                                          const std::string& apiKey,
                                                          const std::string& apiSecret)
{
    RunFrame({},
             [&](FrameContext& frame)
             {
                 auto& connection = frame.work.GetConnection();
                 UpsertKeyValue(connection, m_databaseType, kAccountIdKey, accountId);
                 UpsertKeyValue(connection, m_databaseType, kApiKeyKey, ScrambleText(apiKey));
                 UpsertKeyValue(connection, m_databaseType, kApiSecretKey, ScrambleText(apiSecret));
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
