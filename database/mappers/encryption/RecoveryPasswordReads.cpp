// The reads of recovery passwords. Each attempt of the transaction works on
// its own copy of the caller's container and collects its audit records;
// both reach the caller only once the transaction has committed, so a
// repeated attempt neither doubles records nor audit entries.

#include <spdlog/spdlog.h>

#include <set>
#include <utility>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/encryption/EncryptionRecoveryDataManagementMapper.h"
#include "database/mappers/encryption/RecoveryAudit.h"
#include "database/mappers/encryption/RecoveryReadAttempt.h"
#include "database/mappers/encryption/RecoveryRows.h"
#include "database/mappers/encryption/RecoveryStatements.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Appends at most as many passwords as the cap still allows. Each row passes three filters in a
// fixed order: the cap, the access check and the test for duplicates. Only a row that passes all
// three is audited and returned.
void CEncryptionRecoveryDataManagementMapper::ReadCappedPasswords(const char* operation,
                                                                  CTransaction& transaction, const char* sql,
                                                                  const std::string& parameter, bool isUuid,
                                                                  CAuditedDevices& audited,
                                                                  const std::string& user, bool rootFallback,
                                                                  RecoveryPasswordRecords& records) const
{
    COtlNocommitLobStream stream(1, sql, transaction.GetConnection(), true, kReadLongSize);
    if (isUuid)
        stream << UuidToBinary(parameter);
    else
        stream << parameter;
    // Pairs of password index and password data already returned by this call. It is local, so a
    // repeated attempt starts with an empty set; records the caller passed in are not in it.
    std::set<std::pair<std::string, std::string>> returned;
    while (!stream.eof())
    {
        Brix::Common::Database::CRecoveryPasswordRecord record;
        record.deviceUuid = ReadDeviceUuid(stream);
        stream >> record.deviceIdentifier >> record.passwordIndex >> record.passwordData;
        // The count includes records that were in the caller's container before: with 4 present,
        // at most 6 are added. Later rows are still read to the end of the stream, but neither
        // checked nor logged.
        if (records.size() >= kMaxPasswordRecords)
            continue;
        // A refused row takes no place under the cap, so a later row that the user may read can
        // still fill it.
        if (!MayRead(user, record.deviceUuid, rootFallback))
        {
            m_logger->info(
                "{}: Skipping recovery password with index {} for device with workstation ID '{}': "
                "user {} has no access to device {}",
                operation, record.passwordIndex, record.deviceIdentifier, user, record.deviceUuid);
            continue;
        }
        // Comes after the access check on purpose of order: if a refused row were entered in the
        // set, the same password on a computer the user may read would be dropped as a duplicate.
        // A duplicate is dropped before the audit, so its computer gets no entry through that row.
        if (!returned.emplace(record.passwordIndex, record.passwordData).second)
            continue;
        audited.Add(record.deviceUuid);
        records.push_back(std::move(record));
    }
}

// Needs Read on the access object and then read on the computer itself, without the root fallback.
// The caller's container changes only in Deliver, after the commit.
void CEncryptionRecoveryDataManagementMapper::GetRecoveryPasswordsForComputer(
    IAuditLog& auditLog, const std::string& user, const std::string& deviceUuid,
    RecoveryPasswordRecords& records)
{
    CReadAttempt<RecoveryPasswordRecords> attempt(records);
    Run("GetRecoveryPasswordsForComputer",
        [&](CTransaction& transaction)
        {
            attempt.Begin();
            AuthorizeUser(user, Right::Read);
            ReadCappedPasswords("GetRecoveryPasswordsForComputer", transaction,
                                RecoveryStatements::kPasswordsForComputer.For(m_type), deviceUuid, true,
                                attempt.audited, user, false, attempt.result);
        });
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kPasswordsRead));
}

// The identifier is bound as text, and the rows may be let through by read on the root group. The
// cap applies to the whole result, not to each computer.
void CEncryptionRecoveryDataManagementMapper::GetRecoveryPasswordsByWorkstationID(
    IAuditLog& auditLog, const std::string& user, const std::string& deviceIdentifier,
    RecoveryPasswordRecords& records)
{
    CReadAttempt<RecoveryPasswordRecords> attempt(records);
    Run("GetRecoveryPasswordsByWorkstationID",
        [&](CTransaction& transaction)
        {
            attempt.Begin();
            AuthorizeUser(user, Right::Read);
            ReadCappedPasswords("GetRecoveryPasswordsByWorkstationID", transaction,
                                RecoveryStatements::kPasswordsForWorkstation.For(m_type), deviceIdentifier,
                                false, attempt.audited, user, true, attempt.result);
        });
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kPasswordsRead));
}

// Asks for Use on the access object, where the two capped reads ask for Read. There is no cap and
// no test for duplicates: each row the user may read is offered to the container keyed by device.
void CEncryptionRecoveryDataManagementMapper::GetLatestRecoveryPasswords(IAuditLog& auditLog,
                                                                         const std::string& user,
                                                                         RecoveryPasswordsByDevice& records)
{
    CReadAttempt<RecoveryPasswordsByDevice> attempt(records);
    Run("GetLatestRecoveryPasswords",
        [&](CTransaction& transaction)
        {
            attempt.Begin();
            AuthorizeUser(user, Right::Use);
            COtlNocommitLobStream stream(1, RecoveryStatements::kLatestPasswords.For(m_type),
                                         transaction.GetConnection(), true, kReadLongSize);
            while (!stream.eof())
            {
                Brix::Common::Database::CRecoveryPasswordRecord record;
                // These rows start with the time, which the capped reads do not fetch, so the
                // reads here are one longer and must keep this order.
                record.occurred = ReadOccurred(stream);
                record.deviceUuid = ReadDeviceUuid(stream);
                stream >> record.deviceIdentifier >> record.passwordIndex >> record.passwordData;
                if (!MayRead(user, record.deviceUuid, true))
                {
                    m_logger->info(
                        "GetLatestRecoveryPasswords: Skipping recovery password for device with "
                        "workstation ID '{}': user {} has no access to device {}",
                        record.deviceIdentifier, user, record.deviceUuid);
                    continue;
                }
                // Done while the record still holds its uuid; the emplace below moves the record
                // away.
                attempt.audited.AddEach(record.deviceUuid);
                // Copied so that the stored record keeps its uuid beside the key.
                std::string key = record.deviceUuid;
                attempt.result.emplace(std::move(key), std::move(record));
            }
        });
    // One audit step covers the whole read, and it runs after the commit, so a deadlock repeat
    // does not write entries for the attempt that was lost.
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kPasswordsRead));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
