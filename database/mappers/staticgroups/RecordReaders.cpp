/*
 * Reads the result rows of the load routines into group and computer records. Each reader opens
 * its stream through OpenLoadAll and takes the columns strictly by position, so the sequence of
 * extractions has to equal the column order of its routine. Guards and versions are not part of
 * these rows and are left to the caller.
 */
#include "database/mappers/staticgroups/RecordReaders.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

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
    // otl_value carries the NULL indicator beside the number, which lets NULL be told from a
    // stored 0.
    otl_value<int> value;
    stream >> value;
    return value.ind ? -1 : value.v;
}

}  // namespace

void ReadGroupRows(CTransactionWork& work, std::int32_t objectType, const char* routine,
                   std::vector<std::shared_ptr<CGroup>>& groups)
{
    // Parsed once, on the first call, and reused for every later comparison.
    static const auto kNoGroup = ParseUuidText(CStaticGroupsManagementMapper::kNoGroup);
    // Decides which columns are expected, so the object type must fit the routine: a mismatch
    // would shift every column read after the first optional one.
    const bool dynamic = CHierarchyMap::IsDynamic(objectType);
    auto stream = OpenLoadAll(work, routine);
    while (!stream->eof())
    {
        auto group = std::make_shared<CGroup>(objectType);
        group->id = ReadInteger(*stream);
        *stream >> group->uuid;
        group->parent_id = ReadInteger(*stream);
        *stream >> group->parent_uuid;
        // Only the dynamic routine returns an order column, between the parent uuid and the name.
        if (dynamic)
            group->order = ReadInteger(*stream);
        *stream >> group->group_name >> group->group_comment;
        // The template columns, too, exist only in dynamic rows, just before the removed mark.
        if (dynamic)
        {
            group->template_id = ReadInteger(*stream);
            *stream >> group->template_uuid;
        }
        group->removed = ReadInteger(*stream) != 0;
        // The row is dropped only after all its columns have been read; leaving earlier would make
        // the next record start in the middle of this row.
        if (group->uuid != kNoGroup)
            groups.push_back(std::move(group));
    }
}

void ReadComputerRows(CTransactionWork& work, std::vector<std::shared_ptr<CComputer>>& computers)
{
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
        computers.push_back(std::move(computer));
    }
}

void ReadReplicatedComputerRows(CTransactionWork& work, std::vector<std::shared_ptr<CComputer>>& computers)
{
    auto stream = OpenLoadAll(work, "usp_computers_load_all_with_removed");
    while (!stream->eof())
    {
        // These rows carry no ids, muted mark or computer type, so those fields keep the values a
        // new CComputer has.
        auto computer = std::make_shared<CComputer>();
        *stream >> computer->uuid >> computer->parent_uuid >> computer->computer_name >>
            computer->computer_comment;
        computer->removed = ReadInteger(*stream) != 0;
        computers.push_back(std::move(computer));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
