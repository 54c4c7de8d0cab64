#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/encryption/EncryptionRecoveryDataManagementMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CAuditedDevices;
class CHierarchyMap;
class CUserSecurity;

/// The recovery material store on the tables tbl_encryption_recovery_passwords
/// and tbl_encryption_recovery_data. Every operation is one transaction of
/// its own under the deadlock retry rule; the mapper keeps no state between
/// calls, so several threads may use it at once.
class CEncryptionRecoveryDataManagementMapper
    : public Brix::Common::Database::IEncryptionRecoveryDataManagementMapper
{
public:
    using RecoveryPasswordRecords = Brix::Common::Database::RecoveryPasswordRecords;
    using RecoveryDataRecords = Brix::Common::Database::RecoveryDataRecords;
    using RecoveryPasswordsByDevice = Brix::Common::Database::RecoveryPasswordsByDevice;
    using RecoveryDataByDevice = Brix::Common::Database::RecoveryDataByDevice;
    using DeviceIdentifiersByDevice = Brix::Common::Database::DeviceIdentifiersByDevice;

    /// The access object that guards the recovery material.
    static constexpr const char* kAccessObject = "00000000-0000-0000-7004-000000000045";
    /// Most records the password reads by computer or workstation ID return.
    static constexpr std::size_t kMaxPasswordRecords = 10;

    /// `databaseType`: 0 MySQL, 1 Microsoft SQL Server. `hierarchy` gives the
    /// computer names and group paths of the audit records; it is not owned.
    CEncryptionRecoveryDataManagementMapper(std::int32_t databaseType,
                                            std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                            std::shared_ptr<CUserSecurity> userSecurity,
                                            CHierarchyMap* hierarchy);

    std::int32_t GetMapperType() override;

    void StoreRecoveryPassword(const std::string& deviceUuid, const std::string& deviceIdentifier,
                               const std::string& passwordIndex, const std::string& passwordData) override;
    void StoreRecoveryData(const std::string& deviceUuid, const std::string& deviceIdentifier,
                           const std::string& recoveryData) override;

    void GetRecoveryPasswordsForComputer(IAuditLog& auditLog, const std::string& user,
                                         const std::string& deviceUuid,
                                         RecoveryPasswordRecords& records) override;
    void GetRecoveryPasswordsByWorkstationID(IAuditLog& auditLog, const std::string& user,
                                             const std::string& deviceIdentifier,
                                             RecoveryPasswordRecords& records) override;
    void GetLatestRecoveryPasswords(IAuditLog& auditLog, const std::string& user,
                                    RecoveryPasswordsByDevice& records) override;
    void ImportRecoveryPasswords(IAuditLog& auditLog, const std::string& user,
                                 const RecoveryPasswordRecords& records) override;

    void GetRecoveryDataForComputer(IAuditLog& auditLog, const std::string& user,
                                    const std::string& deviceUuid, RecoveryDataRecords& records) override;
    void GetRecoveryDataByWorkstationID(IAuditLog& auditLog, const std::string& user,
                                        const std::string& deviceIdentifier,
                                        RecoveryDataRecords& records) override;
    void GetLatestRecoveryData(IAuditLog& auditLog, const std::string& user,
                               RecoveryDataByDevice& records) override;
    void ImportRecoveryData(IAuditLog& auditLog, const std::string& user,
                            const RecoveryDataRecords& records) override;

    void GetDistinctIDsForRecoveryData(IAuditLog& auditLog, const std::string& user,
                                       DeviceIdentifiersByDevice& identifiers) override;
    void GetDistinctIDsForRecoveryPassword(IAuditLog& auditLog, const std::string& user,
                                           DeviceIdentifiersByDevice& identifiers) override;

private:
    /// Which right on the access object an operation needs first.
    enum class Right
    {
        Read,
        Use,
    };

    /// Runs `work` in a transaction named after the operation, commits, and
    /// repeats the whole after a deadlock or a retry request.
    void Run(const char* operation, const std::function<void(CTransaction&)>& work) const;
    /// Throws CSecurityException unless the user holds the right on the
    /// access object.
    void AuthorizeUser(const std::string& user, Right right) const;
    /// Whether the user may read the computer's material; with
    /// `rootFallback` read on the root static group also lets him.
    bool MayRead(const std::string& user, const std::string& deviceUuid, bool rootFallback) const;
    /// Adds the audit record of one computer whose material was handed out.
    void Audit(IAuditLog& auditLog, std::int64_t message, const std::string& deviceUuid) const;
    /// Audit bound to one log and text, for a read's delivery.
    std::function<void(const std::string&)> Auditor(IAuditLog& auditLog, std::int64_t message) const;

    void ReadCappedPasswords(const char* operation, CTransaction& transaction, const char* sql,
                             const std::string& parameter, bool isUuid, CAuditedDevices& audited,
                             const std::string& user, bool rootFallback,
                             RecoveryPasswordRecords& records) const;
    void ReadDataBlocks(const char* operation, CTransaction& transaction, const char* sql,
                        const std::string& parameter, bool isUuid, CAuditedDevices& audited,
                        const std::string& user, bool rootFallback, RecoveryDataRecords& records) const;
    void ReadDistinctIds(CTransaction& transaction, const char* sql, CAuditedDevices& audited,
                         const std::string& user, DeviceIdentifiersByDevice& identifiers) const;

    /// Largest piece of a long value that a read takes at once.
    static constexpr int kReadLongSize = 32768;

    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CUserSecurity> m_security;
    CHierarchyMap* m_hierarchy;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
