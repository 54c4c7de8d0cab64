#pragma once

// The routine calls of the server side of the automation store: validity,
// metadata and lookups of server tasks and server triggers. Each runs in the
// caller's work and neither commits nor catches; lists are only appended to.
// Uuids are given as texts, except the validity calls, which take the 16
// stored bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataDefinition/Task/servertaskconfiguration_proto.pb.h"
#include "database/automation/AutomationMapperGeneric.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using ServerTaskMetadata = Brix::Common::Database::ServerTaskMetadata;
using ServerTriggerMetadata = Brix::Common::Database::ServerTriggerMetadata;
using ServerTaskType = Brix::Common::DataDefinition::Task::ServerTaskConfiguration_Type;
/// Task uuid text and task type.
using ServerTaskTypes = std::vector<std::pair<std::string, ServerTaskType>>;

/// The stored text of the longest metadata list, one less than the limit.
inline constexpr std::size_t kMetadataListLimit = 1024;

/// The list joined by ", " into a text shorter than `limit`: the elements
/// that fit whole, and after the last of them ",..." when one did not fit.
/// A first element that does not fit alone is kept cut, followed by "...".
std::string JoinWithLimit(const std::vector<std::string>& elements, std::size_t limit);
/// A joined text back as its list: split on ", ", the mark of a cut list (a
/// final "..." element, or ",..." after the last element) dropped; the empty
/// text gives the empty list.
std::vector<std::string> SplitJoinedList(const std::string& text);

// --- Server tasks ---------------------------------------------------------
void ServerTaskSetValidity(CTransactionWork& work, const std::string& task, bool valid,
                           std::int64_t invalidReason);
/// The live tasks that reference the static object.
void ServerTaskGetUuidsByReferencedSo(CTransactionWork& work, const std::string& object,
                                      std::vector<std::string>& tasks);
void ServerTaskGetUuidsByType(CTransactionWork& work, std::int32_t taskType, std::vector<std::string>& tasks);
void ServerTaskGetUuidsByUser(CTransactionWork& work, const std::string& user,
                              std::vector<std::string>& tasks);
/// Inserts or updates the task's metadata row; the two lists are joined.
void ServerTaskMetadataStore(CTransactionWork& work, std::int32_t taskId, const std::string& task,
                             const ServerTaskMetadata& metadata);
/// True when the task has a metadata row. A stored list replaces the
/// caller's; an empty stored list, or no row, leaves it as it was.
bool ServerTaskMetadataGetByUuid(CTransactionWork& work, const std::string& task,
                                 ServerTaskMetadata& metadata);
void ServerTaskMetadataDelete(CTransactionWork& work, const std::string& task);
/// The live tasks related to the trigger.
void ServerTaskGetUuidsForTrigger(CTransactionWork& work, const std::string& trigger,
                                  std::vector<std::string>& tasks);
/// The same tasks, in the same order, with their types.
void ServerTaskGetUuidsAndTypesForTrigger(CTransactionWork& work, const std::string& trigger,
                                          ServerTaskTypes& tasks);

// --- Server triggers --------------------------------------------------------
void ServerTriggerMetadataStore(CTransactionWork& work, std::int32_t triggerId, const std::string& trigger,
                                const ServerTriggerMetadata& metadata);
/// Empties the three texts, then fills them from the row; true when there
/// is one.
bool ServerTriggerMetadataGetByUuid(CTransactionWork& work, const std::string& trigger,
                                    ServerTriggerMetadata& metadata);
void ServerTriggerMetadataDelete(CTransactionWork& work, const std::string& trigger);
void ServerTriggerSetValidity(CTransactionWork& work, const std::string& trigger, bool valid,
                              std::int64_t invalidReason);
void ServerTriggerGetUuidsByReferencedSo(CTransactionWork& work, const std::string& object,
                                         std::vector<std::string>& triggers);
/// The live triggers; each flag set keeps only those whose run-time state is
/// enabled (or that have none yet), that are valid, or that their user
/// enabled.
void ServerTriggerGetAllUuids(CTransactionWork& work, bool onlyEnabled, bool onlyValid, bool onlyUserEnabled,
                              std::vector<std::string>& triggers);
/// The live triggers related to the task.
void ServerTriggerGetUuidsForTask(CTransactionWork& work, const std::string& task,
                                  std::vector<std::string>& triggers);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
