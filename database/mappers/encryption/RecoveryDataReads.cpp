// The reads of recovery data blocks and the listings of the stored
// (device uuid, workstation ID) pairs, with the same attempt handling as the
// password reads.

#include <spdlog/spdlog.h>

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

// Shared by the reads for one computer and for one workstation ID. It appends to `records` without
// a cap and does not set the time of a record, since its rows start with the device uuid.
void CEncryptionRecoveryDataManagementMapper::ReadDataBlocks(const char* operation, CTransaction& transaction,
                                                             const char* sql, const std::string& parameter,
                                                             bool isUuid, CAuditedDevices& audited,
                                                             const std::string& user, bool rootFallback,
                                                             RecoveryDataRecords& records) const
{
    COtlNocommitLobStream stream(1, sql, transaction.GetConnection(), true, kReadLongSize);
    // The parameter must be bound before the first row is read. Device uuids are compared in
    // binary form, workstation IDs as the text they are.
    if (isUuid)
        stream << UuidToBinary(parameter);
    else
        stream << parameter;
    while (!stream.eof())
    {
        Brix::Common::Database::CRecoveryDataRecord record;
        // Values leave the stream in column order, so these reads must follow the select list. The
        // whole row is taken before the access check, because skipping a row halfway would make
        // the next pass start in the middle of it.
        record.deviceUuid = ReadDeviceUuid(stream);
        stream >> record.deviceIdentifier >> record.recoveryData;
        // The check uses the device uuid of the row, not the parameter, so each row of a
        // workstation ID is judged by its own computer.
        if (!MayRead(user, record.deviceUuid, rootFallback))
        {
            m_logger->info(
                "{}: Skipping recovery data for device with workstation ID '{}': user {} has no "
                "access to device {}",
                operation, record.deviceIdentifier, user, record.deviceUuid);
            continue;
        }
        // Noted before the move below, which leaves the record without its uuid.
        audited.AddEach(record.deviceUuid);
        records.push_back(std::move(record));
    }
}

void CEncryptionRecoveryDataManagementMapper::GetRecoveryDataForComputer(IAuditLog& auditLog,
                                                                         const std::string& user,
                                                                         const std::string& deviceUuid,
                                                                         RecoveryDataRecords& records)
{
    // Lives outside the lambda, so that the result of the last attempt is still there for Deliver
    // after Run has returned.
    CReadAttempt<RecoveryDataRecords> attempt(records);
    Run("GetRecoveryDataForComputer",
        [&](CTransaction& transaction)
        {
            // Must come first in the lambda: it starts the attempt afresh, dropping rows and audit
            // devices that a rolled back attempt had gathered.
            attempt.Begin();
            // Data blocks need the Use right on the access object, whereas the password read for
            // one computer asks for Read.
            AuthorizeUser(user, Right::Use);
            // The fallback is off here: the user needs read on this very computer, and read on the
            // root group does not help.
            ReadDataBlocks("GetRecoveryDataForComputer", transaction,
                           RecoveryStatements::kDataForComputer.For(m_type), deviceUuid, true,
                           attempt.audited, user, false, attempt.result);
        });
    // Reached only if Run returns. After a refusal or a failed transaction the exception passes
    // by, so the caller's records stay as they were and no audit entry is written.
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kDataRead));
}

// Differs from the read by computer in two points: the parameter is bound as text, and read on the
// root static group is enough to see a row whose computer the user may not read directly.
void CEncryptionRecoveryDataManagementMapper::GetRecoveryDataByWorkstationID(
    IAuditLog& auditLog, const std::string& user, const std::string& deviceIdentifier,
    RecoveryDataRecords& records)
{
    CReadAttempt<RecoveryDataRecords> attempt(records);
    Run("GetRecoveryDataByWorkstationID",
        [&](CTransaction& transaction)
        {
            attempt.Begin();
            AuthorizeUser(user, Right::Use);
            ReadDataBlocks("GetRecoveryDataByWorkstationID", transaction,
                           RecoveryStatements::kDataForWorkstation.For(m_type), deviceIdentifier, false,
                           attempt.audited, user, true, attempt.result);
        });
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kDataRead));
}

// Has its own loop instead of ReadDataBlocks because its rows begin with the time, take no
// parameter and go into a container keyed by device. A refused row is logged and left out; it does
// not end the read.
void CEncryptionRecoveryDataManagementMapper::GetLatestRecoveryData(IAuditLog& auditLog,
                                                                    const std::string& user,
                                                                    RecoveryDataByDevice& records)
{
    CReadAttempt<RecoveryDataByDevice> attempt(records);
    Run("GetLatestRecoveryData",
        [&](CTransaction& transaction)
        {
            attempt.Begin();
            AuthorizeUser(user, Right::Use);
            COtlNocommitLobStream stream(1, RecoveryStatements::kLatestData.For(m_type),
                                         transaction.GetConnection(), true, kReadLongSize);
            while (!stream.eof())
            {
                Brix::Common::Database::CRecoveryDataRecord record;
                record.occurred = ReadOccurred(stream);
                record.deviceUuid = ReadDeviceUuid(stream);
                stream >> record.deviceIdentifier >> record.recoveryData;
                if (!MayRead(user, record.deviceUuid, true))
                {
                    m_logger->info(
                        "GetLatestRecoveryData: Skipping recovery data for device with workstation ID "
                        "'{}': user {} has no access to device {}",
                        record.deviceIdentifier, user, record.deviceUuid);
                    continue;
                }
                attempt.audited.AddEach(record.deviceUuid);
                // A copy, because the record that is moved in must keep its own uuid as well.
                std::string key = record.deviceUuid;
                attempt.result.emplace(std::move(key), std::move(record));
            }
        });
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kDataRead));
}

// Used by both listings, which differ only in the statement they pass. Neither checks the access
// object first, so access is decided here pair by pair, with the root group as fallback.
void CEncryptionRecoveryDataManagementMapper::ReadDistinctIds(CTransaction& transaction, const char* sql,
                                                              CAuditedDevices& audited,
                                                              const std::string& user,
                                                              DeviceIdentifiersByDevice& identifiers) const
{
    COtlNocommitLobStream stream(1, sql, transaction.GetConnection(), true, kReadLongSize);
    while (!stream.eof())
    {
        // Both columns are read before the check, so that a skipped pair leaves the stream at the
        // start of the next row.
        std::string device = ReadDeviceUuid(stream);
        std::string identifier;
        stream >> identifier;
        // Pairs of computers the user may not see are left out silently.
        if (!MayRead(user, device, true))
            continue;
        // Has to precede the emplace, which moves `device` away.
        audited.AddEach(device);
        identifiers.emplace(std::move(device), std::move(identifier));
    }
}

// A user without any read right gets no exception here, unlike in the data reads: the pairs are
// skipped and nothing is added to the caller's container.
void CEncryptionRecoveryDataManagementMapper::GetDistinctIDsForRecoveryData(
    IAuditLog& auditLog, const std::string& user, DeviceIdentifiersByDevice& identifiers)
{
    CReadAttempt<DeviceIdentifiersByDevice> attempt(identifiers);
    Run("GetDistinctIDsForRecoveryData",
        [&](CTransaction& transaction)
        {
            attempt.Begin();
            ReadDistinctIds(transaction, RecoveryStatements::kDistinctDataIds.For(m_type), attempt.audited,
                            user, attempt.result);
        });
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kIdentifiersListed));
}

// Lists the pairs of the password statement. Its audit entries carry the same message as those of
// the data listing, so the message alone does not tell the two apart.
void CEncryptionRecoveryDataManagementMapper::GetDistinctIDsForRecoveryPassword(
    IAuditLog& auditLog, const std::string& user, DeviceIdentifiersByDevice& identifiers)
{
    CReadAttempt<DeviceIdentifiersByDevice> attempt(identifiers);
    Run("GetDistinctIDsForRecoveryPassword",
        [&](CTransaction& transaction)
        {
            attempt.Begin();
            ReadDistinctIds(transaction, RecoveryStatements::kDistinctPasswordIds.For(m_type),
                            attempt.audited, user, attempt.result);
        });
    attempt.Deliver(Auditor(auditLog, RecoveryAudit::kIdentifiersListed));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
