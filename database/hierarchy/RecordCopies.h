#pragma once

#include <memory>

#include "database/hierarchy/Computer.h"
#include "database/hierarchy/Group.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The copies of the map's records that its look-ups and its modifier hand
// out, which share nothing with the map: every field but the group order
// (left at -1, which asks a later ModifyGroup to keep it) and the version
// (left at 0).

std::shared_ptr<CGroup> CopyGroup(const CGroup& stored);
std::shared_ptr<CComputer> CopyComputer(const CComputer& stored);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
