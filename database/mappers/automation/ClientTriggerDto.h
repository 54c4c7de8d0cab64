#pragma once

#include "messages/catalogue/TasksTriggers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CClientTriggerGroupRecord;

/// The console's form of a stored trigger group: its identification, name,
/// parsed configuration, client task and pending target changes (empty when
/// none wait).
void FillClientTriggerDto(const CClientTriggerGroupRecord& record,
                          Brix::Common::Message::TasksTriggers::CClientTriggerDTO& dto);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
