/*
 * Loads groups, computers and dynamic group templates into record lists, each loader in one
 * transaction work under the retry helper. Rows are read first, then each record is matched by
 * uuid with the guard and version of its object type. Guard -1 marks a record without a change
 * entry; for groups and computers that mark leads to a store before the commit. The caller's lists
 * are touched only after the retry helper has returned.
 */
#include <map>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticgroups/RecordReaders.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using ChangeEntries = std::map<boost::uuids::uuid, ObjectGuardAndVersion>;

constexpr int kMaxLongSize = 32768;

/// Gives every record of the list that has one its guard and version from
/// the change entries of its type; the others keep guard -1 and version 0.
template <class Record>
void SetGuardsAndVersions(CTransactionWork& work, std::int32_t objectType,
                          const std::vector<std::shared_ptr<Record>>& records, std::size_t first = 0)
{
    // The entries of the type are fetched once and looked up by uuid, so the cost does not grow by
    // a database call per record.
    ChangeEntries entries;
    work.GetStaticObjectChangesMapper()->GetAllByType(work, objectType, entries);
    for (std::size_t index = first; index < records.size(); ++index)
    {
        auto& record = *records[index];
        const auto entry = entries.find(record.uuid);
        record.guard = entry == entries.end() ? -1 : entry->second.guard;
        record.objectVersion = entry == entries.end() ? 0 : entry->second.version;
    }
}

/// Gives every record without a change entry one: stored again by the
/// system user as a modification, from guard 0.
template <class Record>
void RegisterMissingEntries(CTransactionWork& work, const std::vector<std::shared_ptr<Record>>& records)
{
    // Relies on the -1 that SetGuardsAndVersions leaves, so it must run after that call has
    // covered the whole list.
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
            // A repeated attempt must also reread the guards: a record kept from a failed attempt
            // could already hold guard 0 and would be passed over by RegisterMissingEntries.
            loadedGroups.clear();
            loadedComputers.clear();
            CTransactionWork work(m_databaseType, m_pool, "CStaticGroupsManagementMapper::HierarchyLoader",
                                  m_changesMapper, nullptr);
            ReadGroupRows(work, CGroup::kStaticGroup, "usp_static_groups_load_all", loadedGroups);
            SetGuardsAndVersions(work, CGroup::kStaticGroup, loadedGroups);
            // Dynamic groups are appended behind the static ones, and their entries belong to
            // another object type. With 3 static groups the second pass starts at index 3;
            // starting at 0 would look up the static groups among the dynamic entries and reset
            // them to guard -1.
            const std::size_t firstDynamic = loadedGroups.size();
            ReadGroupRows(work, CGroup::kDynamicGroup, "usp_dynamic_groups_load_all", loadedGroups);
            SetGuardsAndVersions(work, CGroup::kDynamicGroup, loadedGroups, firstDynamic);
            RegisterMissingEntries(work, loadedGroups);
            ReadComputerRows(work, loadedComputers);
            SetGuardsAndVersions(work, CComputer::kObjectType, loadedComputers);
            RegisterMissingEntries(work, loadedComputers);
            // The entries stored for unregistered records belong to this work, so the loader
            // commits although it mainly reads.
            work.Commit();
        });
    // Appends, so whatever the caller's lists already hold stays in front.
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
            {
                // The block ends the stream's life before the change entries are read through the
                // same work.
                const std::string sql =
                    GetProcedureCallSql(m_databaseType, "usp_dynamic_group_templates_load_all", "");
                COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
                while (!stream.eof())
                {
                    auto record = std::make_shared<CDynamicGroupTemplate>();
                    otl_value<int> id;
                    int removed = 0;
                    // The extraction order is the column order of the routine's result; the two
                    // must change together.
                    stream >> id >> record->uuid >> record->template_name >> record->template_comment >>
                        removed >> record->template_definition >> record->template_time_filter;
                    record->id = id.ind ? -1 : id.v;
                    record->removed = removed != 0;
                    loaded.push_back(std::move(record));
                }
            }
            // Templates without a change entry keep guard -1 and version 0; unlike groups and
            // computers, they are not stored again here.
            SetGuardsAndVersions(work, CDynamicGroupTemplate::kObjectType, loaded);
            work.Commit();
        });
    templates.insert(templates.end(), loaded.begin(), loaded.end());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
