#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/GenericMapper.h"
#include "database/mappers/authentication/HardwareRecord.h"
#include "database/mappers/authentication/UniqueKeyPolicy.h"
#include "database/security/HardwareMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The hardware of tbl_authentication_hardware. Its search keys are SHA-1
/// digests over the fingerprint's BIOS serial number and manufacturer
/// (primary) and those followed by the BIOS uuid (secondary), the bytes
/// joined as they are. After every insert and update the computers that run
/// on the hardware get its reliability as their hardware status.
class CHardwareMapper
    : public IHardwareMapper,
      public CGenericMapper<Brix::Common::Services::Authentication::Hardware, CHardwareRecord,
                            CDefaultUniqueKeyPolicy<Brix::Common::Services::Authentication::Hardware>>
{
public:
    CHardwareMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                    std::shared_ptr<spdlog::logger> logger);

    void Insert(const Brix::Common::Services::Authentication::Hardware& hardware, std::string& uuid,
                otl_connect& connection) override;
    void Update(const Brix::Common::Services::Authentication::Hardware& hardware,
                otl_connect& connection) override;
    void Remove(const std::string& uuid, otl_connect& connection) override;
    void CleanupOrphanedHardwares(otl_connect& connection) override;
    bool Load(const std::string& uuid, Brix::Common::Services::Authentication::Hardware& hardware,
              otl_connect& connection, RecordLoadType loadType) override;
    void GetByPrimaryIdentifiers(const std::string& serialNumber, const std::string& manufacturer,
                                 std::vector<Brix::Common::Services::Authentication::Hardware>& found,
                                 bool top, otl_connect& connection, RecordLoadType loadType) override;
    void GetBySecondaryIdentifiers(const std::string& serialNumber, const std::string& manufacturer,
                                   const std::string& biosUuid,
                                   std::vector<Brix::Common::Services::Authentication::Hardware>& found,
                                   otl_connect& connection, RecordLoadType loadType) override;
    void GetAllUuids(std::vector<std::string>& uuids, otl_connect& connection) override;

    void FillRecord(const Brix::Common::Services::Authentication::Hardware& hardware,
                    CHardwareRecord& record) override;
    void FillEntity(const CHardwareRecord& record,
                    Brix::Common::Services::Authentication::Hardware& hardware) override;

    /// The routine that removes orphaned hardware.
    static ProcedureCall CleanupRoutine();

    /// The 20-byte SHA-1 of the parts joined without separators.
    static std::string SearchKey(std::initializer_list<std::string_view> parts);

private:
    using Generic = CGenericMapper<Brix::Common::Services::Authentication::Hardware, CHardwareRecord,
                                   CDefaultUniqueKeyPolicy<Brix::Common::Services::Authentication::Hardware>>;

    void StoreComputerRecords(const Brix::Common::Services::Authentication::Hardware& hardware,
                              otl_connect& connection);

    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
