/*
 * Pairs of calls, one pair for each kind of owner and reference, let the same replace code serve
 * client tasks, server tasks and server triggers. The first call of a pair clears an owner by
 * uuid, the second adds one row and is repeated per reference. The mapper takes only the procedure
 * names from the pairs and joins them with bind lists on its own side, so a changed argument list
 * has to be changed there as well.
 */
#pragma once

// The stored routines behind the references of tasks and triggers, the
// expired background tasks and the replication listing of client triggers,
// with the bind lists of their calls.

#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ReferenceCalls
{

/// The two routines that replace one owner's static-object references.
struct StaticObjectReferenceCalls
{
    // Runs once per replacement, before the first store, and takes only the owner's uuid.
    ProcedureCall removeAll;
    ProcedureCall store;
};

/// The two routines that replace one owner's repository references.
struct RepositoryReferenceCalls
{
    // Needed even when no package follows, since an empty package list means that the owner keeps
    // none.
    ProcedureCall removeAll;
    ProcedureCall add;
};

// Owner id, owner uuid, then the uuid of the referenced object. The writer must stream them in
// this order.
inline constexpr const char* kStoreReferenceArguments = ":p1<int>,:p2<raw[16]>,:p3<raw[16]>";
// Shared by the three add routines. The sizes of OTL character binds include the terminator, so
// char[255] takes 254 bytes and char[125] takes 124. The seventh value may be NULL.
inline constexpr const char* kAddPackageArguments =
    ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<char[255]>,:p5<char[125]>,:p6<char[255]>,:p7<char[255]>";

inline constexpr StaticObjectReferenceCalls kClientTaskObjects{
    {"usp_automation_client_task_so_references_remove_for_task", ":p1<raw[16]>"},
    {"usp_automation_client_task_so_reference_store", kStoreReferenceArguments}};
inline constexpr StaticObjectReferenceCalls kServerTaskObjects{
    {"usp_automation_server_task_so_references_remove_for_task", ":p1<raw[16]>"},
    {"usp_automation_server_task_so_reference_store", kStoreReferenceArguments}};
inline constexpr StaticObjectReferenceCalls kServerTriggerObjects{
    {"usp_automation_server_trigger_so_references_remove_for_trigger", ":p1<raw[16]>"},
    {"usp_automation_server_trigger_so_reference_store", kStoreReferenceArguments}};

inline constexpr RepositoryReferenceCalls kClientTaskPackages{
    {"usp_automation_client_task_repo_references_remove_ft", ":p1<raw[16]>"},
    {"usp_automation_client_task_repo_reference_add", kAddPackageArguments}};
inline constexpr RepositoryReferenceCalls kServerTaskPackages{
    {"usp_automation_server_task_repo_references_remove_ft", ":p1<raw[16]>"},
    {"usp_automation_server_task_repo_reference_add", kAddPackageArguments}};
inline constexpr RepositoryReferenceCalls kServerTriggerPackages{
    {"usp_automation_server_trigger_repo_references_remove_ft", ":p1<raw[16]>"},
    {"usp_automation_server_trigger_repo_reference_add", kAddPackageArguments}};

// Returns an integer followed by four text columns per row, which ServerExists reads in full.
inline constexpr ProcedureCall kServerGetByUuid{"usp_servers_get_by_uuid", ":p1<raw[16]>"};
inline constexpr ProcedureCall kGetExpiredClientTasks{"usp_automation_get_expired_client_tasks",
                                                      ":_row_limit<int>,:_task_origin<int>"};
// The bind list is empty because the call takes no arguments; it returns its rows without being
// given a value first.
inline constexpr ProcedureCall kClientTriggersLoadAllWithRemoved{
    "usp_automation_client_triggers_load_all_with_removed", ""};

/// Every call above, for the checks of their texts.
inline constexpr ProcedureCall kAll[] = {kClientTaskObjects.removeAll,
                                         kClientTaskObjects.store,
                                         kServerTaskObjects.removeAll,
                                         kServerTaskObjects.store,
                                         kServerTriggerObjects.removeAll,
                                         kServerTriggerObjects.store,
                                         kClientTaskPackages.removeAll,
                                         kClientTaskPackages.add,
                                         kServerTaskPackages.removeAll,
                                         kServerTaskPackages.add,
                                         kServerTriggerPackages.removeAll,
                                         kServerTriggerPackages.add,
                                         kServerGetByUuid,
                                         kGetExpiredClientTasks,
                                         kClientTriggersLoadAllWithRemoved};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ReferenceCalls
