#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/ProcedureCall.h"
#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Common::Services::Authentication
{
class Hardware;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// A row of tbl_authentication_hardware: one machine, found again by the two
/// SHA-1 search keys over the BIOS identifiers of its fingerprint.
class CHardwareRecord : public CAuthenticationRecord
{
public:
    void Store(otl_connect& connection, DatabaseType type) override;
    void Update(otl_connect& connection, DatabaseType type) override;
    bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid,
              RecordLoadType loadType) override;
    void Remove(otl_connect& connection, DatabaseType type, const std::string& uuid) override;

    /// Every hardware uuid; `uuids` is emptied first.
    static void LoadAllUuids(otl_connect& connection, DatabaseType type, std::vector<std::string>& uuids);
    /// The hardware of a primary key (at most 1000 when `top`), appended with
    /// their uuid and fingerprint only.
    static void GetByPrimarySearchKey(otl_connect& connection, DatabaseType type, const std::string& key,
                                      bool top, RecordLoadType loadType,
                                      std::vector<Brix::Common::Services::Authentication::Hardware>& found);
    /// The same for a secondary key, unlimited.
    static void GetBySecondarySearchKey(otl_connect& connection, DatabaseType type, const std::string& key,
                                        RecordLoadType loadType,
                                        std::vector<Brix::Common::Services::Authentication::Hardware>& found);

    /// The routines that the record calls.
    static std::vector<ProcedureCall> Routines();

    otl_datetime createdAt;
    /// 20 bytes each.
    std::string searchKeyPrimary;
    std::string searchKeySecondary;
    /// HardwareDetectionReliability.
    std::int32_t reliability = 0;
    /// The serialised DeviceFingerprint.
    std::string fingerprintBlob;
    bool isMalformed = false;

private:
    void Write(otl_connect& connection, DatabaseType type, const ProcedureCall& routine);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
