/*
 * Turns a loaded trigger group into the console's object, passing on the identification and task
 * link and parsing the stored configuration and pending changes.
 */
#include "database/mappers/automation/ClientTriggerDto.h"

#include <boost/uuid/uuid_io.hpp>

#include "database/mappers/automation/ClientTriggerGroupRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void FillClientTriggerDto(const CClientTriggerGroupRecord& record,
                          Brix::Common::Message::TasksTriggers::CClientTriggerDTO& dto)
{
    record.WriteUuidTo(dto.GetIdentification());
    dto.SetDescription(record.description);
    dto.GetConfiguration().Clear();
    dto.GetConfiguration().ParseFromString(record.configuration);
    dto.GetClientTaskUuid().set_uuid(boost::uuids::to_string(record.taskUuid));
    dto.SetClientTaskId(record.taskId);
    // Cleared even when nothing waits, so a reused object cannot show the changes of an earlier
    // group.
    dto.GetTargetsDiff().Clear();
    if (!record.unprocessedTargets.empty())
        dto.GetTargetsDiff().ParseFromString(record.unprocessedTargets);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
