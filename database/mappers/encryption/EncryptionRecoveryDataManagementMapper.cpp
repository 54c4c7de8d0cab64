/*
 * Writes recovery passwords and recovery data to the database and holds the helpers that the reads
 * of the same class share. Each write goes through Run, which opens a transaction, lets a lambda
 * insert over a stream and then commits; the lambda may run more than once. The two Store calls
 * insert one row stamped with the current time, while the two imports first check the user's right
 * and then insert the given records with their own times. AuthorizeUser guards reads as well,
 * MayRead filters their rows, and Auditor supplies the audit step that follows the commit.
 */
#include "database/mappers/encryption/EncryptionRecoveryDataManagementMapper.h"

#include <algorithm>
#include <climits>
#include <sstream>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/encryption/RecoveryAudit.h"
#include "database/mappers/encryption/RecoveryRows.h"
#include "database/mappers/encryption/RecoveryStatements.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/AuditDetailText.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Long-value size of an insert: the device uuid text and the stored value
/// (the stream raises 0 to 1).
int InsertLongSize(std::size_t uuidLength, std::size_t valueLength)
{
    // The sum is capped while it is still a size_t, because a larger one would not fit the int the
    // stream takes. A uuid text of 36 characters and a value of 2000 give 2036.
    return static_cast<int>(std::min<std::size_t>(uuidLength + valueLength, INT_MAX));
}

// One stream with one buffer size serves a whole import, so the size must fit the largest record.
// The longest uuid and the longest value are sought separately and may come from different
// records: uuids of 36 and values of 100 and 500 give 536. An empty list gives 0.
template <class Records, class Value>
int ImportLongSize(const Records& records, Value value)
{
    std::size_t uuid = 0;
    std::size_t longest = 0;
    for (const auto& record : records)
    {
        uuid = std::max(uuid, record.deviceUuid.size());
        longest = std::max(longest, value(record).size());
    }
    return InsertLongSize(uuid, longest);
}

// The stream fills the placeholders of the statement in the order of these writes, so the order
// here must change together with the insert text.
void WritePassword(COtlNocommitLobStream& stream, const boost::posix_time::ptime& occurred,
                   const std::string& deviceUuid, const std::string& deviceIdentifier,
                   const std::string& passwordIndex, const std::string& passwordData)
{
    stream << occurred << UuidToBinary(deviceUuid) << deviceIdentifier << passwordIndex << passwordData;
}

// Same binding rule as WritePassword, with no index between the identifier and the value.
void WriteData(COtlNocommitLobStream& stream, const boost::posix_time::ptime& occurred,
               const std::string& deviceUuid, const std::string& deviceIdentifier,
               const std::string& recoveryData)
{
    stream << occurred << UuidToBinary(deviceUuid) << deviceIdentifier << recoveryData;
}

}  // namespace

// The number is cast straight to DatabaseType, which later picks the SQL text of each statement.
// The hierarchy object must outlive the mapper, since Audit uses it for each entry; it may be
// null, and the entries then carry an empty name and path.
CEncryptionRecoveryDataManagementMapper::CEncryptionRecoveryDataManagementMapper(
    std::int32_t databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy)
    : m_type(static_cast<DatabaseType>(databaseType)),
      m_pool(std::move(pool)),
      m_security(std::move(userSecurity)),
      m_hierarchy(hierarchy),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
}

std::int32_t CEncryptionRecoveryDataManagementMapper::GetMapperType()
{
    return static_cast<std::int32_t>(
        Brix::Common::Database::MapperType::EncryptionRecoveryDataManagementMapper);
}

// Everything in `work` can run again from the start, so it must not leave changes outside the
// transaction that a second run would double. An exception from `work` skips the Commit and passes
// to the retry rule.
void CEncryptionRecoveryDataManagementMapper::Run(const char* operation,
                                                  const std::function<void(CTransaction&)>& work) const
{
    const std::string name = std::string("CEncryptionRecoveryDataManagementMapper::") + operation;
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    // Built inside the retried lambda, so that each attempt gets a
                                    // transaction of its own. Streams opened by `work` are local
                                    // to it and are gone before the Commit.
                                    CTransaction transaction(m_pool, name);
                                    work(transaction);
                                    transaction.Commit();
                                });
}

// The right becomes two flags of which exactly one is true: Read gives (true, false), Use gives
// (false, true). The refusal text gets the same flags as the check, so it names the right that was
// missing.
void CEncryptionRecoveryDataManagementMapper::AuthorizeUser(const std::string& user, Right right) const
{
    const bool read = right == Right::Read;
    const bool use = right == Right::Use;
    if (!m_security->IsUserAuthorized(user, kAccessObject, read, use, false))
        throw Brix::Common::Security::CSecurityException(
            CHierarchyMap::RefusalText("AuthorizeUser: ", user, kAccessObject, read, use, false));
}

// The computer's own right is asked first; the root group is asked only if that fails and the
// caller allows the fallback.
bool CEncryptionRecoveryDataManagementMapper::MayRead(const std::string& user, const std::string& deviceUuid,
                                                      bool rootFallback) const
{
    if (m_security->IsUserAuthorized(user, deviceUuid, true, false, false))
        return true;
    return rootFallback &&
           m_security->IsUserAuthorized(user, CHierarchyMap::kRootStaticGroup, true, false, false);
}

void CEncryptionRecoveryDataManagementMapper::Audit(IAuditLog& auditLog, std::int64_t message,
                                                    const std::string& deviceUuid) const
{
    std::string name;
    std::string path;
    // A computer that the hierarchy does not know yields two empty texts, and the entry is still
    // written under its uuid.
    FindComputerNameAndPath(m_hierarchy, deviceUuid, name, path);
    std::ostringstream detail;
    Brix::Common::Module::BeginIcuText(detail, message);
    Brix::Common::Module::AppendIcuText(detail, name);
    Brix::Common::Module::AppendIcuText(detail, path);
    auditLog.AddLog(RecoveryAudit::kDomain, deviceUuid, RecoveryAudit::kAction, detail);
}

// The returned function holds the mapper and the log by reference, so it must not outlive either.
// The reads use it up at once in Deliver.
std::function<void(const std::string&)> CEncryptionRecoveryDataManagementMapper::Auditor(
    IAuditLog& auditLog, std::int64_t message) const
{
    return [this, &auditLog, message](const std::string& device) { Audit(auditLog, message, device); };
}

void CEncryptionRecoveryDataManagementMapper::StoreRecoveryPassword(const std::string& deviceUuid,
                                                                    const std::string& deviceIdentifier,
                                                                    const std::string& passwordIndex,
                                                                    const std::string& passwordData)
{
    Run("StoreRecoveryPassword",
        [&](CTransaction& transaction)
        {
            // Taken inside the lambda, so a repeated attempt stores the time of the attempt that
            // succeeds.
            const auto occurred = CurrentOccurred();
            COtlNocommitLobStream stream(1, RecoveryStatements::kStorePassword.For(m_type),
                                         transaction.GetConnection(), false,
                                         InsertLongSize(deviceUuid.size(), passwordData.size()));
            WritePassword(stream, occurred, deviceUuid, deviceIdentifier, passwordIndex, passwordData);
        });
}

void CEncryptionRecoveryDataManagementMapper::StoreRecoveryData(const std::string& deviceUuid,
                                                                const std::string& deviceIdentifier,
                                                                const std::string& recoveryData)
{
    Run("StoreRecoveryData",
        [&](CTransaction& transaction)
        {
            const auto occurred = CurrentOccurred();
            COtlNocommitLobStream stream(1, RecoveryStatements::kStoreData.For(m_type),
                                         transaction.GetConnection(), false,
                                         InsertLongSize(deviceUuid.size(), recoveryData.size()));
            WriteData(stream, occurred, deviceUuid, deviceIdentifier, recoveryData);
        });
}

// All records share one transaction: if one insert throws, the Commit is not reached for the
// others either. The audit log is not used, so an import adds no entry. An empty list still needs
// the right, then commits without a row.
void CEncryptionRecoveryDataManagementMapper::ImportRecoveryPasswords(IAuditLog&, const std::string& user,
                                                                      const RecoveryPasswordRecords& records)
{
    Run("ImportRecoveryPasswords",
        [&](CTransaction& transaction)
        {
            // Checked before the stream is opened, so a refused user gets an exception and no
            // insert starts.
            AuthorizeUser(user, Right::Use);
            COtlNocommitLobStream stream(
                1, RecoveryStatements::kStorePassword.For(m_type), transaction.GetConnection(), false,
                ImportLongSize(records,
                               [](const auto& record) -> const std::string& { return record.passwordData; }));
            // Each record keeps the time it came with, unlike StoreRecoveryPassword, which stamps
            // the current one.
            for (const auto& record : records)
                WritePassword(stream, record.occurred, record.deviceUuid, record.deviceIdentifier,
                              record.passwordIndex, record.passwordData);
        });
}

// Works like ImportRecoveryPasswords, with the same right and the same all-or-nothing commit, but
// sizes the stream by the data blocks.
void CEncryptionRecoveryDataManagementMapper::ImportRecoveryData(IAuditLog&, const std::string& user,
                                                                 const RecoveryDataRecords& records)
{
    Run("ImportRecoveryData",
        [&](CTransaction& transaction)
        {
            AuthorizeUser(user, Right::Use);
            COtlNocommitLobStream stream(
                1, RecoveryStatements::kStoreData.For(m_type), transaction.GetConnection(), false,
                ImportLongSize(records,
                               [](const auto& record) -> const std::string& { return record.recoveryData; }));
            for (const auto& record : records)
                WriteData(stream, record.occurred, record.deviceUuid, record.deviceIdentifier,
                          record.recoveryData);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
