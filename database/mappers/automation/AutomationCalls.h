/*
 * Pairs the name of each stored routine with the text that declares its bind variables, so that
 * callers and checks share one definition. A bind reads as a colon, a name and a type in angle
 * brackets, and values are supplied in the order of the list, which makes order and type part of
 * the contract with the database. The constants fall into two blocks, each closed by an array that
 * copies its calls; a new constant reaches the checks only when it is also added to its array.
 * Being inline, they can be included by many sources without duplicate definitions.
 */
#pragma once

// The stored routines that the automation records and their routine calls
// use, with the bind lists of their calls.

#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::AutomationCalls
{

// The first four binds carry descriptive names and the last a positional one. A char bind counts
// its terminator, so name and description hold up to 1023 characters, and the hash bind holds 40.
inline constexpr ProcedureCall kClientTaskGetSoiByNameDescConfig{
    "usp_automation_client_task_get_soi_by_name_desc_config",
    ":name<char[1024]>,:description<char[1024]>,:origin<int>,:confighash<char[41]>,:p1<raw[16]>"};
// A UUID is bound as its 16 raw bytes, not as its 36-character text, so a UUID held as text has to
// be parsed first.
inline constexpr ProcedureCall kClientTaskGetUuidsByReferencedSo{
    "usp_automation_client_task_get_uuids_by_referenced_so", ":p1<raw[16]>"};
// The object's UUID comes first, then the validity as an integer, then a 64-bit value. The upgrade
// task passes true and -1 for the last two.
inline constexpr ProcedureCall kClientTaskSetValidity{"usp_automation_client_task_set_validity",
                                                      ":p1<raw[16]>,:p2<int>,:p3<bigint>"};
inline constexpr ProcedureCall kClientTriggerGetUuidsByTask{"usp_automation_client_trigger_get_uuids_by_task",
                                                            ":p1<raw[16]>"};
inline constexpr ProcedureCall kClientTriggerGetUuidsByTarget{
    "usp_automation_client_trigger_get_uuids_by_target", ":p1<raw[16]>"};
// Keyed by the integer id of the group, unlike the neighbouring lookups, which take a UUID. A
// caller therefore needs a loaded group record to hand over its id.
inline constexpr ProcedureCall kClientTriggersGetByTriggerGroup{
    "usp_automation_client_triggers_get_by_trigger_group", ":p1<int>"};
// The upgrade task relies on this lookup to decide between updating the groups it has and making a
// new one.
inline constexpr ProcedureCall kClientTriggerGroupGetUuidsByTask{
    "usp_automation_client_trigger_group_get_uuids_by_task", ":p1<raw[16]>"};
// The empty list means that the routine takes no input, so a caller supplies no values before
// reading.
inline constexpr ProcedureCall kClientTriggersLoadAllUnprocessedTargets{
    "usp_automation_client_triggers_load_all_unprocessed_targets", ""};
// Both binds are integers, so swapping them would not be caught by their types. The two count
// routines below identify the group by UUID instead.
inline constexpr ProcedureCall kClientTriggerGroupGetTargets{
    "usp_automation_client_trigger_group_get_targets", ":p1<int>,:p2<int>"};
inline constexpr ProcedureCall kClientTriggerGroupTargetsCountGet{
    "usp_automation_client_trigger_group_targets_count_get", ":p1<raw[16]>"};
// After the UUID come three integers of the same type; only their order tells them apart.
inline constexpr ProcedureCall kClientTriggerGroupTargetsCountSet{
    "usp_automation_client_trigger_group_targets_count_set", ":p1<raw[16]>,:p2<int>,:p3<int>,:p4<int>"};
inline constexpr ProcedureCall kClientTaskGetByUuid{"usp_automation_client_task_get_by_uuid", ":p1<raw[16]>"};
// The 40-character configuration hash is bound with room for the terminator
// that a character bind counts.
inline constexpr ProcedureCall kClientTaskStore{"usp_automation_client_task_store",
                                                ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<char[1024]>,:p5<char["
                                                "1024]>,:p6<int>,:p7<int>,:p8<char[41]>,:p9<raw_long>"};
// Reads by UUID alone, while the matching store takes the integer id and the UUID together.
inline constexpr ProcedureCall kClientTriggerGroupGetByUuid{"usp_automation_client_trigger_group_get_by_uuid",
                                                            ":p1<raw[16]>"};
// Thirteen values in fixed order. The two timestamps at 10 and 11 and the two binary values at 12
// and 13 are neighbours of equal type, so an exchange within either pair would still bind and end
// up in the wrong place.
inline constexpr ProcedureCall kClientTriggerGroupStore{
    "usp_automation_client_trigger_group_store",
    ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<int>,:p5<int>,:p6<raw[16]>,:p7<int>,:p8<int>,:p9<int>,:p10<"
    "timestamp>,:p11<timestamp>,:p12<raw_long>,:p13<raw_long>"};
inline constexpr ProcedureCall kClientTriggerGetByUuid{"usp_automation_client_trigger_get_by_uuid",
                                                       ":p1<raw[16]>"};
// Four UUIDs, at 2, 4, 8 and 10, stand among seven integers. There is no raw_long bind, so the
// configuration that a trigger record is built with is not written by this call; only the group's
// store has binary binds.
inline constexpr ProcedureCall kClientTriggerStore{
    "usp_automation_client_trigger_store",
    ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<raw[16]>,:p5<int>,:p6<int>,:p7<int>,:p8<raw[16]>,:p9<int>,:p10<raw["
    "16]>,:p11<int>"};
inline constexpr ProcedureCall kServerTaskGetByUuid{"usp_automation_server_task_get_by_uuid", ":p1<raw[16]>"};
// Has nine binds like the client task's store but differs from the seventh on: here a UUID and an
// integer precede the binary value, there an integer and the configuration hash. The two lists
// cannot be interchanged.
inline constexpr ProcedureCall kServerTaskStore{"usp_automation_server_task_store",
                                                ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<char[1024]>,:p5<char["
                                                "1024]>,:p6<int>,:p7<raw[16]>,:p8<int>,:p9<raw_long>"};
inline constexpr ProcedureCall kServerTriggerGetByUuid{"usp_automation_server_trigger_get_by_uuid",
                                                       ":p1<raw[16]>"};
// Seven binds with the binary value last. The two texts hold up to 1023 characters each.
inline constexpr ProcedureCall kServerTriggerStore{
    "usp_automation_server_trigger_store",
    ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<char[1024]>,:p5<char[1024]>,:p6<int>,:p7<raw_long>"};
// Takes only the UUID and the flag as an integer, so a trigger can be switched without sending its
// texts and binary value again.
inline constexpr ProcedureCall kServerTriggerSetEnabled{"usp_automation_server_trigger_set_enabled",
                                                        ":p1<raw[16]>,:p2<int>"};
// This call and the two after it have the same bind list, a single timestamp. Only the routine
// name separates them, so a mix-up would bind without error.
inline constexpr ProcedureCall kClientTriggerGroupGetActiveUuids{
    "usp_automation_client_trigger_group_get_active_uuids", ":p1<timestamp>"};
inline constexpr ProcedureCall kClientTriggerGroupGetActiveUuidsSg{
    "usp_automation_client_trigger_group_get_active_uuids_sg", ":p1<timestamp>"};
inline constexpr ProcedureCall kClientTriggerGroupGetActiveUuidsDg{
    "usp_automation_client_trigger_group_get_active_uuids_dg", ":p1<timestamp>"};

/// Every call above, for the checks of their texts.
inline constexpr ProcedureCall kAll[] = {kClientTaskGetSoiByNameDescConfig,
                                         kClientTaskGetUuidsByReferencedSo,
                                         kClientTaskSetValidity,
                                         kClientTriggerGetUuidsByTask,
                                         kClientTriggerGetUuidsByTarget,
                                         kClientTriggersGetByTriggerGroup,
                                         kClientTriggerGroupGetUuidsByTask,
                                         kClientTriggersLoadAllUnprocessedTargets,
                                         kClientTriggerGroupGetTargets,
                                         kClientTriggerGroupTargetsCountGet,
                                         kClientTriggerGroupTargetsCountSet,
                                         kClientTaskGetByUuid,
                                         kClientTaskStore,
                                         kClientTriggerGroupGetByUuid,
                                         kClientTriggerGroupStore,
                                         kClientTriggerGetByUuid,
                                         kClientTriggerStore,
                                         kServerTaskGetByUuid,
                                         kServerTaskStore,
                                         kServerTriggerGetByUuid,
                                         kServerTriggerStore,
                                         kServerTriggerSetEnabled,
                                         kClientTriggerGroupGetActiveUuids,
                                         kClientTriggerGroupGetActiveUuidsSg,
                                         kClientTriggerGroupGetActiveUuidsDg};

// --- The server side: server tasks, server triggers, their metadata and
// validity, the redirect links of notifications, and the routines that the
// generic automation mapper calls itself.

inline constexpr ProcedureCall kServerTaskSetValidity{"usp_automation_server_task_set_validity",
                                                      ":p1<raw[16]>,:p2<int>,:p3<bigint>"};
// Same shape as the client task's lookup, but a separate routine, so a search over both kinds of
// task needs both calls.
inline constexpr ProcedureCall kServerTaskGetUuidsByReferencedSo{
    "usp_automation_server_task_get_uuids_by_referenced_so", ":p1<raw[16]>"};
// The bind is named type instead of p1, and it takes an integer, not a UUID like the lookups
// around it.
inline constexpr ProcedureCall kServerTaskGetUuidsByType{"usp_automation_server_task_get_uuids_by_type",
                                                         ":type<int>"};
inline constexpr ProcedureCall kServerTaskGetUuidsByUser{"usp_automation_server_task_get_uuids_by_user",
                                                         ":p1<raw[16]>"};
// The store needs the integer id and the UUID, whereas reading and deleting need the UUID alone.
// With the terminator counted, the texts hold up to 1023, 1023 and 254 characters.
inline constexpr ProcedureCall kServerTaskMetadataStore{
    "usp_automation_server_task_metadata_store",
    ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<char[255]>"};
inline constexpr ProcedureCall kServerTaskMetadataGetByUuid{"usp_automation_server_task_metadata_get_by_uuid",
                                                            ":p1<raw[16]>"};
inline constexpr ProcedureCall kServerTaskMetadataDelete{"usp_automation_server_task_metadata_delete",
                                                         ":p1<raw[16]>"};
// Goes from a trigger to its tasks; kServerTriggerGetUuidsForTask goes the other way. Both bind
// one UUID, so passing the wrong kind of object is not caught by the type.
inline constexpr ProcedureCall kServerTaskGetUuidsForTrigger{
    "usp_automation_server_task_get_uuids_for_trigger", ":p1<raw[16]>"};
// The text widths differ from those of the task metadata: up to 511, 254 and 3999 characters.
// Limits checked for one kind cannot be reused for the other.
inline constexpr ProcedureCall kServerTriggerMetadataStore{
    "usp_automation_server_trigger_metadata_store",
    ":p1<int>,:p2<raw[16]>,:p3<char[512]>,:p4<char[255]>,:p5<char[4000]>"};
inline constexpr ProcedureCall kServerTriggerMetadataGetByUuid{
    "usp_automation_server_trigger_metadata_get_by_uuid", ":p1<raw[16]>"};
inline constexpr ProcedureCall kServerTriggerMetadataDelete{"usp_automation_server_trigger_metadata_delete",
                                                            ":p1<raw[16]>"};
// The same three binds as the validity call of the server tasks, so both can be fed in the same
// way.
inline constexpr ProcedureCall kServerTriggerSetValidity{"usp_automation_server_trigger_set_validity",
                                                         ":p1<raw[16]>,:p2<int>,:p3<bigint>"};
inline constexpr ProcedureCall kServerTriggerGetUuidsByReferencedSo{
    "usp_automation_server_trigger_get_uuids_by_referenced_so", ":p1<raw[16]>"};
// Three integers and no UUID: the selection rests on these values alone, and their order is all
// that distinguishes them.
inline constexpr ProcedureCall kServerTriggerGetAllUuids{"usp_automation_server_trigger_get_all_uuids",
                                                         ":p1<int>,:p2<int>, :p3<int>"};
inline constexpr ProcedureCall kServerTriggerGetUuidsForTask{
    "usp_automation_server_trigger_get_uuids_for_task", ":p1<raw[16]>"};
inline constexpr ProcedureCall kNotificationRedirectLinksRemove{
    "usp_automation_notification_redirect_links_remove", ":p1<raw[16]>"};
// Binds one UUID just as the plain get below does, but that of a static object, so the two calls
// are not interchangeable.
inline constexpr ProcedureCall kNotificationRedirectLinksGetByStaticObject{
    "usp_automation_notification_redirect_links_get_by_static_object", ":p1<raw[16]>"};
inline constexpr ProcedureCall kNotificationRedirectLinksGet{"usp_automation_notification_redirect_links_get",
                                                             ":p1<raw[16]>"};
// The binary value stands third here and a second UUID closes the list, unlike the task and
// trigger stores, where the binary values come last.
inline constexpr ProcedureCall kNotificationRedirectLinksStore{
    "usp_automation_notification_redirect_links_store",
    ":p1<raw[16]>,:p2<timestamp>,:p3<raw_long>,:p4<raw[16]>"};
// Bound as bigint, so a transaction id beyond the 32-bit range, such as 3000000000, still passes
// whole.
inline constexpr ProcedureCall kStaticObjectChangesGetAllGreater{"usp_static_object_changes_get_all_greater",
                                                                 ":transaction_id<bigint>"};
// One bind list for the three package lookups below, so an edit here changes all of them and has
// to fit all three routines. It must stay above them, as their constant initializers read it. The
// four texts hold up to 254, 124, 254 and 254 characters.
inline constexpr const char* kReferencedPackageArguments =
    ":p1<int>,:p2<char[255]>,:p3<char[125]>,:p4<char[255]>,:p5<char[255]>";
inline constexpr ProcedureCall kServerTaskGetUuidsByReferencedPkg{
    "usp_automation_server_task_get_uuids_by_referenced_pkg", kReferencedPackageArguments};
inline constexpr ProcedureCall kServerTriggerGetUuidsByReferencedPkg{
    "usp_automation_server_trigger_get_uuids_by_referenced_pkg", kReferencedPackageArguments};
inline constexpr ProcedureCall kClientTaskGetUuidsByReferencedPkg{
    "usp_automation_client_task_get_uuids_by_referenced_pkg", kReferencedPackageArguments};
// Takes a single integer and does not share the list above, although it also concerns packages.
inline constexpr ProcedureCall kGetReferencedPackages{"usp_automation_get_referenced_packages", ":p1<int>"};
// Load, store and remove of the plan targets all use one UUID as their key.
inline constexpr ProcedureCall kClientTriggerGroupPlanTargetsLoad{
    "usp_automation_client_trigger_group_plan_targets_load", ":p1<raw[16]>"};
// The targets travel as one binary value beside the key, so a caller has to serialize them before
// the call instead of sending one row per target.
inline constexpr ProcedureCall kClientTriggerGroupPlanTargetsStore{
    "usp_automation_client_trigger_group_plan_targets_store", ":p1<raw[16]>,:p2<raw_long>"};
inline constexpr ProcedureCall kClientTriggerGroupPlanTargetsRemove{
    "usp_automation_client_trigger_group_plan_targets_remove", ":p1<raw[16]>"};

/// Every call of the server side, for the checks of their texts.
inline constexpr ProcedureCall kServerAll[] = {kServerTaskSetValidity,
                                               kServerTaskGetUuidsByReferencedSo,
                                               kServerTaskGetUuidsByType,
                                               kServerTaskGetUuidsByUser,
                                               kServerTaskMetadataStore,
                                               kServerTaskMetadataGetByUuid,
                                               kServerTaskMetadataDelete,
                                               kServerTaskGetUuidsForTrigger,
                                               kServerTriggerMetadataStore,
                                               kServerTriggerMetadataGetByUuid,
                                               kServerTriggerMetadataDelete,
                                               kServerTriggerSetValidity,
                                               kServerTriggerGetUuidsByReferencedSo,
                                               kServerTriggerGetAllUuids,
                                               kServerTriggerGetUuidsForTask,
                                               kNotificationRedirectLinksRemove,
                                               kNotificationRedirectLinksGetByStaticObject,
                                               kNotificationRedirectLinksGet,
                                               kNotificationRedirectLinksStore,
                                               kStaticObjectChangesGetAllGreater,
                                               kServerTaskGetUuidsByReferencedPkg,
                                               kServerTriggerGetUuidsByReferencedPkg,
                                               kClientTaskGetUuidsByReferencedPkg,
                                               kGetReferencedPackages,
                                               kClientTriggerGroupPlanTargetsLoad,
                                               kClientTriggerGroupPlanTargetsStore,
                                               kClientTriggerGroupPlanTargetsRemove};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::AutomationCalls
