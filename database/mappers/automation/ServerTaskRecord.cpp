#include "database/mappers/automation/ServerTaskRecord.h"

#include <utility>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

const ProcedureCall kTaskLoad{"usp_automation_server_task_get_by_uuid", ":p1<raw[16]>"};
const ProcedureCall kTaskStore{"usp_automation_server_task_store",
                               ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<char[1024]>,:p5<char[1024]>,:p6<int>,"
                               ":p7<raw[16]>,:p8<int>,:p9<raw_long>"};
const ProcedureCall kTriggerLoad{"usp_automation_server_trigger_get_by_uuid", ":p1<raw[16]>"};
const ProcedureCall kTriggerStore{
    "usp_automation_server_trigger_store",
    ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<char[1024]>,:p5<char[1024]>,:p6<int>,:p7<raw_long>"};
const ProcedureCall kTriggerSetEnabled{"usp_automation_server_trigger_set_enabled", ":p1<raw[16]>,:p2<int>"};

/// An integer column of a joined row; `ifNull` for NULL.
std::int32_t ReadJoinedInt32(COtlNocommitLobStream& stream, std::int32_t ifNull)
{
    long long value = 0;
    stream >> value;
    return stream.is_null() ? ifNull : static_cast<std::int32_t>(value);
}

}  // namespace

CServerTaskRecord::CServerTaskRecord() : CDatabaseRecord(kObjectType) {}

CServerTaskRecord::CServerTaskRecord(std::int32_t taskType, std::string name, std::string description,
                                     std::string configuration, std::int32_t userId,
                                     const boost::uuids::uuid& userUuid)
    : CDatabaseRecord(kObjectType),
      taskType(taskType),
      name(std::move(name)),
      description(std::move(description)),
      configuration(std::move(configuration)),
      userId(userId),
      userUuid(userUuid)
{
}

bool CServerTaskRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const std::string sql = kTaskLoad.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize);
    stream << rowUuid;
    bool found = false;
    while (!stream.eof())
    {
        id = ReadInt32(stream);
        uuid = ReadUuid(stream);
        taskType = ReadInt32(stream);
        name = ReadText(stream);
        description = ReadText(stream);
        userId = ReadInt32(stream);
        userUuid = ReadUuid(stream);
        removed = ReadInt32(stream) != 0;
        configuration = ReadText(stream);
        found = true;
    }
    return found;
}

void CServerTaskRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = kTaskStore.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 StoreLongSize({configuration.size()}));
    stream << id << uuid << taskType << name << description << userId << userUuid << (removed ? 1 : 0)
           << configuration;
    stream.close();
}

CServerTriggerRecord::CServerTriggerRecord() : CDatabaseRecord(kObjectType) {}

CServerTriggerRecord::CServerTriggerRecord(std::int32_t triggerType, std::string name,
                                           std::string description, std::string configuration,
                                           std::int32_t taskType, bool enabled)
    : CDatabaseRecord(kObjectType),
      triggerType(triggerType),
      name(std::move(name)),
      description(std::move(description)),
      configuration(std::move(configuration)),
      taskType(taskType),
      enabled(enabled)
{
}

bool CServerTriggerRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const std::string sql = kTriggerLoad.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize);
    stream << rowUuid;
    bool found = false;
    while (!stream.eof())
    {
        id = ReadInt32(stream);
        uuid = ReadUuid(stream);
        triggerType = ReadInt32(stream);
        name = ReadText(stream);
        description = ReadText(stream);
        taskType = ReadJoinedInt32(stream, -1);
        boost::uuids::uuid owner{};
        stream >> owner;
        if (!stream.is_null())
            taskUserUuid = owner;
        removed = ReadInt32(stream) != 0;
        enabled = ReadInt32(stream) != 0;
        configuration = ReadText(stream);
        found = true;
    }
    return found;
}

void CServerTriggerRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = kTriggerStore.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 StoreLongSize({configuration.size()}));
    stream << id << uuid << triggerType << name << description << (removed ? 1 : 0) << configuration;
    const std::string enabledSql = kTriggerSetEnabled.Sql(work.GetDatabaseType());
    COtlNocommitLobStream enabledStream(1, enabledSql.c_str(), work.GetConnection(), false,
                                        StoreLongSize({}));
    enabledStream << uuid << (enabled ? 1 : 0);
    enabledStream.close();
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
