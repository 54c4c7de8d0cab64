/*
 * Answers the server-task interface without a database and without any state of its own. Lookups
 * give null, false or empty text, and the queries for triggers and tasks leave the caller's vector
 * as it was. Two calls throw instead: storing a trigger state and resolving the group path of a
 * computer.
 */
#include "database/mappers/EmptyServerTasksMapper.h"

#include <stdexcept>

namespace Brix::Database::Common
{

std::int32_t CEmptyServerTasksMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ActionsMapperServerTasks);
}

CEmptyServerTasksMapper::TriggerPtr CEmptyServerTasksMapper::GetServerTrigger(const std::string&, bool,
                                                                              const Uuid&)
{
    return nullptr;
}

CEmptyServerTasksMapper::TaskPtr CEmptyServerTasksMapper::GetServerTask(const std::string&, bool, const Uuid&)
{
    return nullptr;
}

// The vector is not cleared, so entries the caller has already collected stay in it.
void CEmptyServerTasksMapper::GetServerTriggers(const std::string&, bool, bool, bool, bool,
                                                std::vector<TriggerPtr>&)
{
}

void CEmptyServerTasksMapper::GetServerTasksForTrigger(const std::string&, bool, const std::string&,
                                                       std::vector<TaskPtr>&)
{
}

// A silent return would let the caller believe the state was kept, while GetServerTriggerState
// would go on answering false.
void CEmptyServerTasksMapper::SetServerTriggerState(const std::string&, const Uuid&, bool,
                                                    const google::protobuf::Message&)
{
    throw std::runtime_error("CEmptyServerTasksMapper: no automation store holds trigger states");
}

// Neither output is written, so the caller must test the result before using them.
bool CEmptyServerTasksMapper::GetServerTriggerState(const std::string&, const Uuid&, bool&,
                                                    google::protobuf::Message&)
{
    return false;
}

void CEmptyServerTasksMapper::RemoveServerTriggerState(const std::string&, const Uuid&)
{
    // No state is ever stored, so there is none to remove.
}

std::string CEmptyServerTasksMapper::GetComputerName(const Uuid&)
{
    return {};
}

void CEmptyServerTasksMapper::GetGroupPathByComputerUuid(const std::string&, const std::string&,
                                                         std::vector<std::string>&, std::vector<std::string>&)
{
    throw std::runtime_error("GetGroupPathByComputerUuid: computer uuid not found");
}

// The group counts as its own ancestor, so even an unknown identifier yields one entry.
void CEmptyServerTasksMapper::GetGroupAncestors(const std::string& group, std::vector<std::string>& ancestors)
{
    ancestors.push_back(group);
}

bool CEmptyServerTasksMapper::IsComputerMuted(const std::string&)
{
    return false;
}

}  // namespace Brix::Database::Common
