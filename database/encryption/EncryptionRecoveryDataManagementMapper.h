#pragma once

#include <string>

#include "database/encryption/RecoveryRecords.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Common::Database
{

/// The store of full-disk-encryption recovery passwords and data blocks that
/// managed computers report. It only adds rows. Reads hand material only to
/// users who may see the computer and write one audit record per computer
/// read; results are added to the caller's containers, failures are
/// exceptions. The stored bytes never appear in a log line or an error text.
class IEncryptionRecoveryDataManagementMapper : public IMapper
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;

    ~IEncryptionRecoveryDataManagementMapper() override = default;

    virtual void StoreRecoveryPassword(const std::string& deviceUuid, const std::string& deviceIdentifier,
                                       const std::string& passwordIndex, const std::string& passwordData) = 0;
    virtual void StoreRecoveryData(const std::string& deviceUuid, const std::string& deviceIdentifier,
                                   const std::string& recoveryData) = 0;

    /// At most 10 records in the list (counting those it holds), newest
    /// first, distinct by index and bytes, from the computer's 1000 newest.
    virtual void GetRecoveryPasswordsForComputer(IAuditLog& auditLog, const std::string& user,
                                                 const std::string& deviceUuid,
                                                 RecoveryPasswordRecords& records) = 0;
    /// As by computer, over the rows of the workstation ID of any computer.
    virtual void GetRecoveryPasswordsByWorkstationID(IAuditLog& auditLog, const std::string& user,
                                                     const std::string& deviceIdentifier,
                                                     RecoveryPasswordRecords& records) = 0;
    /// The latest password of every (identifier, uuid) pair.
    virtual void GetLatestRecoveryPasswords(IAuditLog& auditLog, const std::string& user,
                                            RecoveryPasswordsByDevice& records) = 0;
    /// Stores every record whole or none; `auditLog` is not used.
    virtual void ImportRecoveryPasswords(IAuditLog& auditLog, const std::string& user,
                                         const RecoveryPasswordRecords& records) = 0;

    /// The computer's newest data block.
    virtual void GetRecoveryDataForComputer(IAuditLog& auditLog, const std::string& user,
                                            const std::string& deviceUuid, RecoveryDataRecords& records) = 0;
    /// The latest data block of every computer that used the identifier.
    virtual void GetRecoveryDataByWorkstationID(IAuditLog& auditLog, const std::string& user,
                                                const std::string& deviceIdentifier,
                                                RecoveryDataRecords& records) = 0;
    virtual void GetLatestRecoveryData(IAuditLog& auditLog, const std::string& user,
                                       RecoveryDataByDevice& records) = 0;
    virtual void ImportRecoveryData(IAuditLog& auditLog, const std::string& user,
                                    const RecoveryDataRecords& records) = 0;

    /// Every distinct (uuid, identifier) pair whose computer the user may see.
    virtual void GetDistinctIDsForRecoveryData(IAuditLog& auditLog, const std::string& user,
                                               DeviceIdentifiersByDevice& identifiers) = 0;
    virtual void GetDistinctIDsForRecoveryPassword(IAuditLog& auditLog, const std::string& user,
                                                   DeviceIdentifiersByDevice& identifiers) = 0;
};

}  // namespace Brix::Common::Database
