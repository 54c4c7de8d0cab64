#pragma once

#include <memory>
#include <vector>

#include "database/hierarchy/Computer.h"
#include "database/hierarchy/Group.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The groups of the kind (static or dynamic) that the routine loads, in
/// its row order, without guards; the row of the no-group uuid is dropped.
void ReadGroupRows(CTransactionWork& work, std::int32_t objectType, const char* routine,
                   std::vector<std::shared_ptr<CGroup>>& groups);
/// The live computers, in row order, without guards.
void ReadComputerRows(CTransactionWork& work, std::vector<std::shared_ptr<CComputer>>& computers);
/// Every computer row, removed ones included, with the columns the agents
/// get: uuid, parent uuid, name, description and the removed mark.
void ReadReplicatedComputerRows(CTransactionWork& work, std::vector<std::shared_ptr<CComputer>>& computers);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
