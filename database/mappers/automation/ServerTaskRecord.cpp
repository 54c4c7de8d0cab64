/*
 * Loads and stores the rows of server tasks and server triggers inside the caller's work. Loading
 * hands LoadAutomationRow a reader that takes the columns off the stream one after the other;
 * storing writes the fields in the order of the routine's parameters. Both sides work by position,
 * so a column added or moved in a routine has to be added or moved here as well. A trigger's load
 * also brings the type and owner of its server task, which its store does not write back.
 */
#include "database/mappers/automation/ServerTaskRecord.h"

#include <utility>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// An integer column of a joined row; `ifNull` for NULL.
std::int32_t ReadJoinedInt32(COtlNocommitLobStream& stream, std::int32_t ifNull)
{
    // The value is read before is_null() is asked, because is_null() speaks of the value read
    // last. A trigger without a task has NULL here and gets `ifNull`.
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
    return LoadAutomationRow(work, AutomationCalls::kServerTaskGetByUuid, rowUuid,
                             [this](COtlNocommitLobStream& stream)
                             {
                                 // The reads follow the column order of the routine's result; a
                                 // swapped pair would put values into the wrong fields or fail on
                                 // the type.
                                 id = ReadInt32(stream);
                                 uuid = ReadUuid(stream);
                                 taskType = ReadInt32(stream);
                                 name = ReadText(stream);
                                 description = ReadText(stream);
                                 userId = ReadInt32(stream);
                                 userUuid = ReadUuid(stream);
                                 removed = ReadInt32(stream) != 0;
                                 configuration = ReadText(stream);
                             });
}

void CServerTaskRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = AutomationCalls::kServerTaskStore.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 StoreLongSize({configuration.size()}));
    // The order is that of the routine's parameters, the same as in LoadRow. The removed flag
    // travels as 1 or 0, so storing a record with `removed` set marks the row and does not delete
    // it.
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
    return LoadAutomationRow(work, AutomationCalls::kServerTriggerGetByUuid, rowUuid,
                             [this](COtlNocommitLobStream& stream)
                             {
                                 id = ReadInt32(stream);
                                 uuid = ReadUuid(stream);
                                 triggerType = ReadInt32(stream);
                                 name = ReadText(stream);
                                 description = ReadText(stream);
                                 // The next two columns come from the joined server task and are
                                 // NULL without one; -1 then stands for the missing type.
                                 taskType = ReadJoinedInt32(stream, -1);
                                 boost::uuids::uuid owner{};
                                 stream >> owner;
                                 // A NULL owner leaves taskUserUuid untouched, which is nil in a
                                 // newly made record.
                                 if (!stream.is_null())
                                     taskUserUuid = owner;
                                 removed = ReadInt32(stream) != 0;
                                 enabled = ReadInt32(stream) != 0;
                                 configuration = ReadText(stream);
                             });
}

void CServerTriggerRecord::StoreRow(CTransactionWork& work)
{
    const std::string sql = AutomationCalls::kServerTriggerStore.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 StoreLongSize({configuration.size()}));
    // taskType and taskUserUuid are left out, since they belong to the server task's row.
    stream << id << uuid << triggerType << name << description << (removed ? 1 : 0) << configuration;
    // The store call has no parameter for the enabled flag, so a second call sets it by the
    // trigger's uuid.
    const std::string enabledSql = AutomationCalls::kServerTriggerSetEnabled.Sql(work.GetDatabaseType());
    COtlNocommitLobStream enabledStream(1, enabledSql.c_str(), work.GetConnection(), false,
                                        StoreLongSize({}));
    enabledStream << uuid << (enabled ? 1 : 0);
    enabledStream.close();
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
