/*
 * Runs the automation store's client-side routines as streams on the caller's work. A function
 * opens its routine through Open, binds the arguments in parameter order and reads the rows column
 * by column until the stream is at its end; UuidList does this for the plain uuid lists, and the
 * active-group lists are left to CClientTriggerGroupRecord. Uuids are mostly text on the caller's
 * side and bytes on the database's side, but three functions pass the caller's value on
 * unconverted. Nothing here commits, and list outputs are never cleared first.
 */
#include "database/mappers/automation/ClientProcedures.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// A stream on the routine call in the work, long values read in pieces.
COtlNocommitLobStream Open(CTransactionWork& work, const ProcedureCall& call, bool lobMode = true,
                           int longSize = kAutomationLoadPieceSize)
{
    // The statement text depends on the database type of the work, so it is built for each call
    // rather than once.
    const std::string sql = call.Sql(work.GetDatabaseType());
    return COtlNocommitLobStream(1, sql.c_str(), work.GetConnection(), lobMode, longSize);
}

/// One uuid argument given as text, then one uuid text per row.
void UuidList(CTransactionWork& work, const ProcedureCall& call, const std::string& argument,
              std::vector<std::string>& uuids)
{
    // Argument and results are converted in opposite directions, so callers deal in text only.
    // Rows are added as they come: entries already in the list stay, and a uuid that is returned
    // twice is listed twice.
    COtlNocommitLobStream stream = Open(work, call);
    stream << UuidToBinary(argument);
    while (!stream.eof())
        uuids.push_back(BinaryToUuid(ReadText(stream)));
}

}  // namespace

void ClientTaskGetSoiByNameDescConfig(CTransactionWork& work, const std::string& name,
                                      const std::string& description, std::int32_t origin,
                                      const std::string& configurationHash, const std::string& homeGroup,
                                      StaticObjectIdentifications& identifications)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kClientTaskGetSoiByNameDescConfig);
    stream << name << description << origin << configurationHash << UuidToBinary(homeGroup);
    while (!stream.eof())
    {
        // The columns have to be read in row order, the uuid bytes before the guard. Both are read
        // before the entry is added, so a read that throws leaves no half-filled identification
        // behind.
        const std::string task = ReadText(stream);
        long long guard = 0;
        stream >> guard;
        auto& identification = identifications.emplace_back();
        identification.mutable_uuid()->set_uuid(BinaryToUuid(task));
        identification.set_versionguard(guard);
    }
}

void ClientTaskGetUuidsByReferencedSo(CTransactionWork& work, const std::string& object,
                                      std::vector<std::string>& tasks)
{
    UuidList(work, AutomationCalls::kClientTaskGetUuidsByReferencedSo, object, tasks);
}

void ClientTaskSetValidity(CTransactionWork& work, const std::string& task, bool valid,
                           std::int64_t invalidReason)
{
    // The task goes in as it is, without UuidToBinary, unlike the uuid arguments of the list
    // calls; passing uuid text here would bind the wrong value. Its bytes and two numbers need no
    // long value handling, hence the switched-off LOB mode and the small size.
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kClientTaskSetValidity, false, 16);
    stream << task << (valid ? 1 : 0) << static_cast<long long>(invalidReason);
    // No rows are read back, so the stream is closed explicitly instead of being drained.
    stream.close();
}

void ClientTriggerGetUuidsByTask(CTransactionWork& work, const std::string& task,
                                 std::vector<std::string>& triggers)
{
    UuidList(work, AutomationCalls::kClientTriggerGetUuidsByTask, task, triggers);
}

void ClientTriggerGetUuidsByTarget(CTransactionWork& work, const std::string& target,
                                   std::vector<std::string>& triggers)
{
    UuidList(work, AutomationCalls::kClientTriggerGetUuidsByTarget, target, triggers);
}

void ClientTriggersGetByTriggerGroup(CTransactionWork& work, std::int32_t triggerGroupId,
                                     TriggerEntries& triggers, std::map<std::string, std::int32_t>& kinds)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kClientTriggersGetByTriggerGroup);
    stream << triggerGroupId;
    while (!stream.eof())
    {
        // One named local per column keeps the reads in column order: trigger, row kind, target.
        // If a trigger came twice, `triggers` would hold both pairs and `kinds` the last kind
        // read.
        const std::string trigger = BinaryToUuid(ReadText(stream));
        const std::int32_t kind = ReadInt32(stream);
        const std::string target = BinaryToUuid(ReadText(stream));
        triggers.emplace_back(trigger, target);
        kinds[trigger] = kind;
    }
}

void ClientTriggerGroupGetUuidsByTask(CTransactionWork& work, const std::string& task,
                                      std::vector<std::string>& triggerGroups)
{
    UuidList(work, AutomationCalls::kClientTriggerGroupGetUuidsByTask, task, triggerGroups);
}

std::vector<CClientTriggerGroupRecord> ClientTriggersLoadAllUnprocessedTargets(CTransactionWork& work)
{
    std::vector<CClientTriggerGroupRecord> groups;
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kClientTriggersLoadAllUnprocessedTargets);
    while (!stream.eof())
    {
        // A new record for each row keeps values of one group from carrying over into the next.
        CClientTriggerGroupRecord group;
        group.ReadRow(stream);
        groups.push_back(group);
    }
    return groups;
}

void ClientTriggerGroupGetActiveUuids(CTransactionWork& work, bool activeOnly,
                                      std::vector<std::string>& groups)
{
    // The three active-group lists differ only in the routine they hand over; argument binding and
    // reading are shared in GetAllUuids, so a change there affects all three.
    CClientTriggerGroupRecord::GetAllUuids(work, AutomationCalls::kClientTriggerGroupGetActiveUuids,
                                           activeOnly, groups);
}

void ClientTriggerGroupGetActiveUuidsSg(CTransactionWork& work, bool activeOnly,
                                        std::vector<std::string>& groups)
{
    CClientTriggerGroupRecord::GetAllUuids(work, AutomationCalls::kClientTriggerGroupGetActiveUuidsSg,
                                           activeOnly, groups);
}

void ClientTriggerGroupGetActiveUuidsDg(CTransactionWork& work, bool activeOnly,
                                        std::vector<std::string>& groups)
{
    CClientTriggerGroupRecord::GetAllUuids(work, AutomationCalls::kClientTriggerGroupGetActiveUuidsDg,
                                           activeOnly, groups);
}

void ClientTriggerGroupGetTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                  std::int32_t targetObjectType, TargetEntries& targets)
{
    // Callers give a static object type, but the routine takes the row kind, so the type is
    // translated before the arguments are bound.
    const std::int32_t rowKind = CClientTriggerRecord::ObjectTypeForTarget(targetObjectType);
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kClientTriggerGroupGetTargets);
    stream << triggerGroupId << rowKind;
    while (!stream.eof())
    {
        // The id is read in a statement of its own. C++ leaves the order of function arguments
        // open, so two reads inside emplace_back could take the columns in the wrong order.
        const std::int32_t targetId = ReadInt32(stream);
        targets.emplace_back(targetId, BinaryToUuid(ReadText(stream)));
    }
}

void ClientTriggerGroupGetAllTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                     TargetEntries& targets)
{
    // One routine call per type, so the list order follows this sequence and not the ids. With two
    // targets of type 10, none of type 70 and three of type 11, five entries are added, the two of
    // type 10 first.
    for (const std::int32_t type : {10, 70, 11})
        ClientTriggerGroupGetTargets(work, triggerGroupId, type, targets);
}

bool ClientTriggerGroupTargetsCountGet(CTransactionWork& work, const std::string& triggerGroup,
                                       std::int32_t& computers, std::int32_t& staticGroups,
                                       std::int32_t& dynamicGroups)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kClientTriggerGroupTargetsCountGet);
    stream << triggerGroup;
    bool found = false;
    // The outputs are written only when a row arrives, which is what leaves them untouched for an
    // unknown group. Should there be several rows, the last one wins.
    while (!stream.eof())
    {
        computers = ReadInt32(stream);
        staticGroups = ReadInt32(stream);
        dynamicGroups = ReadInt32(stream);
        found = true;
    }
    return found;
}

std::uint32_t ClientTriggerGroupTargetsCountSet(CTransactionWork& work, const std::string& triggerGroup,
                                                std::int32_t computers, std::int32_t staticGroups,
                                                std::int32_t dynamicGroups)
{
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kClientTriggerGroupTargetsCountSet, true, 16);
    // The counts replace the stored ones as a set, bound in the same order in which
    // ClientTriggerGroupTargetsCountGet reads them: computers, static groups, dynamic groups.
    stream << triggerGroup << computers << staticGroups << dynamicGroups;
    std::uint32_t counter = 0;
    while (!stream.eof())
    {
        // The counter is fetched as a signed 64-bit number and cut to 32 bits, so 4294967297 would
        // come back as 1. Without a row the initial 0 is returned.
        long long value = 0;
        stream >> value;
        counter = static_cast<std::uint32_t>(value);
    }
    return counter;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
