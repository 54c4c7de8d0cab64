#pragma once

// The stored routines behind the relations of server tasks and triggers and
// the removal of a trigger's run-time state, with the bind lists of their
// calls.

#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskCalls
{

inline constexpr ProcedureCall kRelationStore{"usp_automation_server_task_trigger_relation_store",
                                              ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<raw[16]>"};
inline constexpr ProcedureCall kRelationLoad{"usp_automation_server_task_trigger_relation_load",
                                             ":p1<raw[16]>,:p2<raw[16]>"};
inline constexpr ProcedureCall kRelationRemoveCertain{
    "usp_automation_server_task_trigger_relation_remove_certain", ":p1<raw[16]>,:p2<raw[16]>"};
inline constexpr ProcedureCall kRelationRemoveByTask{
    "usp_automation_server_task_trigger_relation_remove_by_task", ":p1<raw[16]>"};
inline constexpr ProcedureCall kRelationRemoveByTrigger{
    "usp_automation_server_task_trigger_relation_remove_by_trigger", ":p1<raw[16]>"};
inline constexpr ProcedureCall kTriggerRemoveState{"usp_automation_server_trigger_remove_state",
                                                   ":p1<raw[16]>"};
inline constexpr ProcedureCall kTriggerRemoveStateCardinalities{
    "usp_automation_server_trigger_remove_state_cardinalities", ":p1<raw[16]>,:p2<raw[16]>"};

/// Every call above, for the checks of their texts.
inline constexpr ProcedureCall kAll[] = {
    kRelationStore,           kRelationLoad,       kRelationRemoveCertain,          kRelationRemoveByTask,
    kRelationRemoveByTrigger, kTriggerRemoveState, kTriggerRemoveStateCardinalities};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ServerTaskCalls
