#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One client task (object type 50), one row of
/// tbl_automation_client_tasks. A removed task keeps its row with the
/// removed mark; the task type is its subtype.
class CClientTaskRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 50;

    CClientTaskRecord();
    CClientTaskRecord(std::int32_t taskType, std::string name, std::string description, std::int32_t origin,
                      std::string configuration, std::string configurationHash);

    std::int32_t GetObjectSubtype() const override { return taskType; }
    /// A ReplicationClientTaskData of name, description, type and the parsed
    /// configuration (a configuration that does not parse is left empty).
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    /// Every client task that is not removed, with its guard and version
    /// from the change log, appended to `records`.
    static void LoadAll(CTransactionWork& work, std::vector<std::shared_ptr<CClientTaskRecord>>& records);
    /// The fixed statement of LoadAll for the engine.
    static std::string LoadAllStatement(DatabaseType databaseType);

    std::int32_t taskType = 0;
    std::string name;
    std::string description;
    std::int32_t origin = 0;
    /// The serialised ClientTaskConfiguration.
    std::string configuration;
    std::string configurationHash;

private:
    void ReadRow(COtlNocommitLobStream& stream);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
