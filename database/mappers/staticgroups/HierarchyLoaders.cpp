#include <boost/uuid/uuid_io.hpp>
#include <map>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using ChangeEntries = std::map<boost::uuids::uuid, ObjectGuardAndVersion>;

constexpr int kMaxLongSize = 32768;

/// The call of a routine without arguments, opened for reading its rows.
std::unique_ptr<COtlNocommitLobStream> OpenLoadAll(CTransactionWork& work, const char* routine)
{
    const std::string sql = GetProcedureCallSql(work.GetDatabaseType(), routine, "");
    return std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
}

/// A nullable integer column; -1 for NULL.
std::int32_t ReadInteger(COtlNocommitLobStream& stream)
{
    otl_value<int> value;
    stream >> value;
    return value.ind ? -1 : value.v;
}

ChangeEntries EntriesOfType(CTransactionWork& work, std::int32_t objectType)
{
    ChangeEntries entries;
    work.GetStaticObjectChangesMapper()->GetAllByType(work, objectType, entries);
    return entries;
}

/// The record's guard and version from its change entry; -1 and 0 without.
void SetGuardAndVersion(CDatabaseRecord& record, const ChangeEntries& entries)
{
    const auto entry = entries.find(record.uuid);
    record.guard = entry == entries.end() ? -1 : entry->second.guard;
    record.objectVersion = entry == entries.end() ? 0 : entry->second.version;
}

void ReadGroups(CTransactionWork& work, std::int32_t objectType, const char* routine,
                CStaticGroupsManagementMapper::Groups& groups)
{
    static const auto kNoGroup = ParseUuidText(CStaticGroupsManagementMapper::kNoGroup);
    const bool dynamic = CHierarchyMap::IsDynamic(objectType);
    const auto entries = EntriesOfType(work, objectType);
    auto stream = OpenLoadAll(work, routine);
    while (!stream->eof())
    {
        auto group = std::make_shared<CGroup>(objectType);
        group->id = ReadInteger(*stream);
        *stream >> group->uuid;
        group->parent_id = ReadInteger(*stream);
        *stream >> group->parent_uuid;
        if (dynamic)
            group->order = ReadInteger(*stream);
        *stream >> group->group_name >> group->group_comment;
        if (dynamic)
        {
            group->template_id = ReadInteger(*stream);
            *stream >> group->template_uuid;
        }
        group->removed = ReadInteger(*stream) != 0;
        if (group->uuid == kNoGroup)
            continue;
        SetGuardAndVersion(*group, entries);
        groups.push_back(std::move(group));
    }
}

void ReadComputers(CTransactionWork& work, CStaticGroupsManagementMapper::Computers& computers)
{
    const auto entries = EntriesOfType(work, CComputer::kObjectType);
    auto stream = OpenLoadAll(work, "usp_computers_load_all");
    while (!stream->eof())
    {
        auto computer = std::make_shared<CComputer>();
        computer->id = ReadInteger(*stream);
        *stream >> computer->uuid;
        computer->parent_id = ReadInteger(*stream);
        *stream >> computer->parent_uuid >> computer->computer_name >> computer->computer_comment;
        computer->muted = ReadInteger(*stream);
        computer->removed = ReadInteger(*stream) != 0;
        computer->computer_type = ReadInteger(*stream);
        SetGuardAndVersion(*computer, entries);
        computers.push_back(std::move(computer));
    }
}

/// Gives every record without a change entry one: stored again by the
/// system user as a modification, from guard 0.
template <class Record>
void RegisterMissingEntries(CTransactionWork& work, const std::vector<std::shared_ptr<Record>>& records)
{
    for (const auto& record : records)
        if (record->guard < 0)
        {
            record->guard = 0;
            record->Store(work, CStaticGroupsManagementMapper::kSystemUser, -1);
        }
}

}  // namespace

void CStaticGroupsManagementMapper::HierarchyLoader(Groups& groups, Computers& computers)
{
    // Each attempt reads into lists of its own, so a repeated attempt leaves
    // no records of a failed one in the caller's lists.
    Groups loadedGroups;
    Computers loadedComputers;
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            loadedGroups.clear();
            loadedComputers.clear();
            CTransactionWork work(m_databaseType, m_pool, "CStaticGroupsManagementMapper::HierarchyLoader",
                                  m_changesMapper, nullptr);
            ReadGroups(work, CGroup::kStaticGroup, "usp_static_groups_load_all", loadedGroups);
            ReadGroups(work, CGroup::kDynamicGroup, "usp_dynamic_groups_load_all", loadedGroups);
            RegisterMissingEntries(work, loadedGroups);
            ReadComputers(work, loadedComputers);
            RegisterMissingEntries(work, loadedComputers);
            work.Commit();
        });
    groups.insert(groups.end(), loadedGroups.begin(), loadedGroups.end());
    computers.insert(computers.end(), loadedComputers.begin(), loadedComputers.end());
}

void CStaticGroupsManagementMapper::DynamicGroupTemplatesLoader(Templates& templates)
{
    Templates loaded;
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            loaded.clear();
            CTransactionWork work(m_databaseType, m_pool,
                                  "CStaticGroupsManagementMapper::DynamicGroupTemplatesLoader",
                                  m_changesMapper, nullptr);
            const auto entries = EntriesOfType(work, CDynamicGroupTemplate::kObjectType);
            auto stream = OpenLoadAll(work, "usp_dynamic_group_templates_load_all");
            while (!stream->eof())
            {
                auto record = std::make_shared<CDynamicGroupTemplate>();
                record->id = ReadInteger(*stream);
                *stream >> record->uuid >> record->template_name >> record->template_comment;
                record->removed = ReadInteger(*stream) != 0;
                *stream >> record->template_definition >> record->template_time_filter;
                SetGuardAndVersion(*record, entries);
                loaded.push_back(std::move(record));
            }
            stream.reset();
            work.Commit();
        });
    templates.insert(templates.end(), loaded.begin(), loaded.end());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
