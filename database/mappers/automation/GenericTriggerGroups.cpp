/*
 * Reads client trigger groups with their targets and keeps the ordered computer list stored for a
 * group. The public operations open a work through Run, gather everything in a local object and
 * touch the caller's output once Run has returned. LoadClientTriggerGroupInfo and
 * RemovePlanTargets instead join a work the caller already holds. A group is found by its uuid
 * text, and the loaded record supplies the numeric id and the version guard that later steps need.
 * Listings and targets are added behind what the caller's container holds, while the ordered
 * computer list replaces it.
 */
#include <boost/uuid/uuid_io.hpp>
#include <string>

#include "DataDefinition/Trigger/staticobjectlist_proto.pb.h"
#include "database/automation/AutomationMapperGeneric.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/AutomationMapperGeneric.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/CollectedList.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using ClientTriggerGroupInfo = Brix::Common::Database::ClientTriggerGroupInfo;
using StaticObjectList = Brix::Common::DataDefinition::Trigger::StaticObjectList;

/// The live trigger group of the uuid text; false for an unknown, removed
/// or malformed one.
bool LoadGroup(CTransactionWork& work, const std::string& uuid, CClientTriggerGroupRecord& group)
{
    return group.Load(work, uuid, false);
}

}  // namespace

// Runs inside the caller's work, so the single lookup and the listing below can share it. When the
// group is not live it returns before the first assignment, so info keeps what it had.
bool CAutomationMapperGeneric::LoadClientTriggerGroupInfo(CTransactionWork& work, const std::string& uuid,
                                                          ClientTriggerGroupInfo& info)
{
    CClientTriggerGroupRecord group;
    if (!LoadGroup(work, uuid, group))
        return false;
    // The record holds binary uuids and the message wants text; boost writes them in lower case
    // with hyphens, whatever spelling the caller's uuid text had.
    info.uuid.set_uuid(boost::uuids::to_string(group.uuid));
    info.id = group.id;
    info.versionGuard = group.guard;
    info.taskId = group.taskId;
    info.taskUuid.set_uuid(boost::uuids::to_string(group.taskUuid));
    // The expiration values are copied even when this flag is false, so the flag has to be read
    // before them.
    info.hasExpiration = group.hasExpiration;
    info.expirationIsUtc = group.expirationIsUtc;
    info.expiration = group.expiration;
    info.latestUtcExpiration = group.expirationMaxUtc;
    return true;
}

// Deletes the stored list inside the caller's work. It neither loads the group nor compares a
// guard; a caller that needs either check must make it first in the same work.
void CAutomationMapperGeneric::RemovePlanTargets(CTransactionWork& work, const std::string& uuid)
{
    const std::string sql = AutomationCalls::kClientTriggerGroupPlanTargetsRemove.Sql(work.GetDatabaseType());
    // Only the group's key is bound, so the stream needs no room for a long value.
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, 16);
    stream << UuidToBinary(uuid);
    stream.close();
}

// Fills a local object first and assigns it only when the group was found, so a miss or an
// exception leaves info unchanged.
bool CAutomationMapperGeneric::GetClientTriggerGroupInfo(const Uuid& triggerGroup,
                                                         ClientTriggerGroupInfo& info)
{
    ClientTriggerGroupInfo loaded;
    const bool found = Run([&](CTransactionWork& work)
                           { return LoadClientTriggerGroupInfo(work, triggerGroup.uuid(), loaded); });
    if (found)
        info = loaded;
    return found;
}

// Lists the uuids and loads each group in the same work, then appends the result: with 2 entries
// already in infos and 3 groups listed, infos ends with 5, in listing order.
void CAutomationMapperGeneric::GetActiveClientTriggerGroupInfos(bool activeOnly,
                                                                std::vector<ClientTriggerGroupInfo>& infos)
{
    auto found = Run(
        [&](CTransactionWork& work)
        {
            std::vector<std::string> groups;
            ClientTriggerGroupGetActiveUuids(work, activeOnly, groups);
            // Built inside the body, so an attempt that is started again begins with an empty list
            // instead of adding to the entries of the failed one.
            std::vector<ClientTriggerGroupInfo> attempt;
            attempt.reserve(groups.size());
            // A group removed after the listing keeps its place with a
            // blank entry: empty uuids, zero numbers, false flags.
            for (const std::string& group : groups)
                LoadClientTriggerGroupInfo(work, group, attempt.emplace_back());
            return attempt;
        });
    // The entries can be moved out because found is local and is not read again.
    infos.insert(infos.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

// Run has to return before AppendCollected is entered, so an exception during the listing leaves
// groups as it was. The lambda fills the attempt list it is given, not the caller's.
void CAutomationMapperGeneric::GetActiveTriggerGroupUuidsForStaticGroupTargets(bool activeOnly,
                                                                               UuidTexts& groups)
{
    AppendCollected(groups, Run(Collecting<UuidTexts>(
                                [&](CTransactionWork& work, UuidTexts& attempt)
                                { ClientTriggerGroupGetActiveUuidsSg(work, activeOnly, attempt); })));
}

// Works like the static group variant above and differs just in the procedure that fills the list.
void CAutomationMapperGeneric::GetActiveTriggerGroupUuidsForDynamicGroupTargets(bool activeOnly,
                                                                                UuidTexts& groups)
{
    AppendCollected(groups, Run(Collecting<UuidTexts>(
                                [&](CTransactionWork& work, UuidTexts& attempt)
                                { ClientTriggerGroupGetActiveUuidsDg(work, activeOnly, attempt); })));
}

// The result tells whether a list is stored, not whether the group is live. Both outputs are
// overwritten in either case: without a stored list computers ends empty, and without a live group
// guard ends as 0.
bool CAutomationMapperGeneric::LoadOrderedTriggerTargetComputerList(const Uuid& triggerGroup,
                                                                    std::vector<std::int32_t>& computers,
                                                                    std::int64_t& guard)
{
    struct Plan
    {
        // Tells a stored but empty list from no stored list, since both leave computers empty.
        bool stored = false;
        std::int64_t guard = 0;
        StaticObjectList list;
    };
    const Plan plan = Run(
        [&](CTransactionWork& work)
        {
            Plan attempt;
            CClientTriggerGroupRecord group;
            // A group that is not live does not end the read; the guard stays 0 and the stored
            // list is still looked up by uuid.
            if (LoadGroup(work, triggerGroup.uuid(), group))
                attempt.guard = group.guard;
            const std::string sql =
                AutomationCalls::kClientTriggerGroupPlanTargetsLoad.Sql(work.GetDatabaseType());
            COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true,
                                         kAutomationLoadPieceSize);
            stream << UuidToBinary(triggerGroup.uuid());
            while (!stream.eof())
            {
                // The stream hands out columns in order, so the first one must be read, though its
                // value is dropped, to reach the list in the second.
                ReadText(stream);
                const std::string targets = ReadText(stream);
                // Only the first row counts; a group has one.
                if (!attempt.stored)
                    attempt.list.ParseFromString(targets);
                // Set after the test above, so the first row is parsed and later rows are merely
                // read through until the stream ends.
                attempt.stored = true;
            }
            stream.close();
            return attempt;
        });
    guard = plan.guard;
    computers.clear();
    computers.reserve(static_cast<std::size_t>(plan.list.objectids_size()));
    // The repeated field keeps its order and its duplicates, so the computers come back in the
    // sequence they were stored in.
    computers.insert(computers.end(), plan.list.objectids().begin(), plan.list.objectids().end());
    return plan.stored;
}

// Returns false without writing when the group is not live, and throws on a guard conflict. The
// check and the write share one work.
bool CAutomationMapperGeneric::StoreOrderedTriggerTargetComputerList(
    const Uuid& triggerGroup, const std::vector<std::int32_t>& computers, std::int64_t guard)
{
    return Run(
        [&](CTransactionWork& work)
        {
            CClientTriggerGroupRecord group;
            if (!LoadGroup(work, triggerGroup.uuid(), group))
                return false;
            // A stored guard above the caller's means the group changed after the caller read it.
            // With 7 stored, a caller's 5 throws, while 7 or 9 goes on to the write.
            if (group.guard > guard)
                throw Brix::Common::Database::CVersionConflictException(
                    "AutomationMapperGeneric: StoreOrderedTriggerTargetComputerList: Guard conflict on "
                    "trigger "
                    "with [UUID=" +
                    triggerGroup.uuid() + "]. Real guard is " + std::to_string(group.guard) +
                    " and the provided " + std::to_string(guard) + ".");
            // The order of computers is the content of the list, so ids are added one by one as
            // given, without sorting or dropping duplicates. An empty vector still reaches the
            // store call.
            StaticObjectList list;
            for (const std::int32_t computer : computers)
                list.add_objectids(computer);
            const std::string serialized = list.SerializeAsString();
            const std::string sql =
                AutomationCalls::kClientTriggerGroupPlanTargetsStore.Sql(work.GetDatabaseType());
            // The list is serialised before the stream is opened because its length decides how
            // large a long value the stream must take.
            COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                         StoreLongSize({serialized.size()}));
            // The values are bound by position: the key first, then the list.
            stream << UuidToBinary(triggerGroup.uuid()) << serialized;
            stream.close();
            return true;
        });
}

// Opens a work of its own around RemovePlanTargets. Nothing tells the caller whether a list was
// there.
void CAutomationMapperGeneric::RemoveOrderedTriggerTargetComputerList(const Uuid& triggerGroup)
{
    Run([&](CTransactionWork& work) { RemovePlanTargets(work, triggerGroup.uuid()); });
}

// True means the group is live, even when it has no targets of the asked type; false means it was
// not found and targets is unchanged.
bool CAutomationMapperGeneric::GetClientTriggerGroupTargets(const Uuid& triggerGroup, std::int32_t targetType,
                                                            TargetPairs& targets)
{
    struct Found
    {
        bool loaded = false;
        TargetPairs targets;
    };
    Found found = Run(
        [&](CTransactionWork& work)
        {
            Found attempt;
            CClientTriggerGroupRecord group;
            if (!LoadGroup(work, triggerGroup.uuid(), group))
                return attempt;
            attempt.loaded = true;
            // Targets are looked up by the numeric id, which is why the group record has to be
            // loaded from the uuid first.
            ClientTriggerGroupGetTargets(work, group.id, targetType, attempt.targets);
            return attempt;
        });
    targets.insert(targets.end(), found.targets.begin(), found.targets.end());
    return found.loaded;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
