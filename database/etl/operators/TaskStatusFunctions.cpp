/*
 * Computes status columns row by row for two functions used on a table: one merges two states of a
 * task, the other splits a status into flags. In both, GetResultColumns has to run before Process,
 * because it copies the column names out of parameters into the members that Process looks up.
 * Output row r always belongs to input row r, and the row position list is ignored.
 */
#include "database/etl/operators/TaskStatusFunctions.h"

#include "database/etl/operators/CellCopy.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

const char* const kNotInteger = "CMergeTaskStatus: status, progress and sequence columns must be integers";

ColumnSpec ResultColumn(const std::string& name, ColumnType type)
{
    // No dictionary is given here, unlike columns that borrow one from another table.
    return {{name, type, 512, ColumnMetadataType::Plain, kColumnOptions}, nullptr};
}

std::uint64_t Index(const AbstractTable& table, const std::string& name)
{
    return static_cast<std::uint64_t>(table.getColumnIndex(name));
}

/// Null cells, which the plans do not feed, read as 0.
std::int64_t ReadOrZero(AbstractTable& table, std::uint64_t column, std::uint64_t row)
{
    return table.isNullValue(column, row) ? 0 : ReadInteger(table, column, row, kNotInteger);
}

}  // namespace

// The four parameters are read by position: 0 status, 1 progress, 2 sequence number, 3 occurred,
// and Process uses the same indexes. at() throws if a parameter or one of its names is absent.
// Each result column takes the data type of its old column.
void CMergeTaskStatus::GetResultColumns(AbstractTable& input, std::vector<ColumnSpec>& columns)
{
    for (std::size_t k = 0; k < 4; ++k)
    {
        const auto& parameter = parameters.at(k);
        oldColumns[k] = parameter.first.at(0);
        newColumns[k] = parameter.first.at(1);
        destinationColumns[k] = parameter.second.at(0);
    }
    for (std::size_t k = 0; k < 4; ++k)
        columns.push_back(
            ResultColumn(destinationColumns[k], input.getColumnDataType(Index(input, oldColumns[k]))));
}

void CMergeTaskStatus::Process(AbstractTable& input, AbstractTable& output, std::vector<std::uint64_t>&)
{
    std::uint64_t oldIndex[4];
    std::uint64_t newIndex[4];
    std::uint64_t outIndex[4];
    for (std::size_t k = 0; k < 4; ++k)
    {
        oldIndex[k] = Index(input, oldColumns[k]);
        newIndex[k] = Index(input, newColumns[k]);
        outIndex[k] = Index(output, destinationColumns[k]);
    }
    for (std::uint64_t row = 0; row < input.getRowCount(); ++row)
    {
        const std::int64_t oldSequence = ReadOrZero(input, oldIndex[2], row);
        const std::int64_t newSequence = ReadOrZero(input, newIndex[2], row);
        const std::int64_t oldStatus = ReadOrZero(input, oldIndex[0], row);
        const std::int64_t newStatus = ReadOrZero(input, newIndex[0], row);
        const std::int64_t oldProgress = ReadOrZero(input, oldIndex[1], row);
        const std::int64_t newProgress = ReadOrZero(input, newIndex[1], row);
        // With old sequence 5 and status 20, a new (7, status 30) gives 30; a new (7, status 10)
        // keeps 20; a new (4, status 30) keeps 20 as well. Equal sequences let the new state win
        // unless its status is 10.
        const bool keepOld = oldSequence > newSequence || newStatus == 10;
        WriteInteger(output, outIndex[0], row, keepOld ? oldStatus : newStatus, kNotInteger);
        WriteInteger(output, outIndex[1], row, keepOld ? oldProgress : newProgress, kNotInteger);
        // Taken as the maximum independently of keepOld, so a new event with status 10 still moves
        // the number, here from 5 to 7.
        WriteInteger(output, outIndex[2], row, oldSequence > newSequence ? oldSequence : newSequence,
                     kNotInteger);
        // The time comes from the same side as status and progress, so the three always describe
        // one event. A null is carried over as null rather than read as 0.
        const std::uint64_t occurred = keepOld ? oldIndex[3] : newIndex[3];
        if (input.isNullValue(occurred, row))
            output.setNullValue0(outIndex[3], row);
        else
            CopyCellByValue(input, occurred, row, output, outIndex[3], row);
    }
}

// The flag names are taken in the order running, successful, failed, which must agree with the
// order of set in Process.
void CTransformTaskStatus::GetResultColumns(AbstractTable&, std::vector<ColumnSpec>& columns)
{
    const auto& parameter = parameters.at(0);
    statusColumn = parameter.first.at(0);
    for (std::size_t k = 0; k < 3; ++k)
        flagColumns[k] = parameter.second.at(k);
    for (const auto& flag : flagColumns)
        columns.push_back(ResultColumn(flag, ColumnType::INT16));
}

void CTransformTaskStatus::Process(AbstractTable& input, AbstractTable& output, std::vector<std::uint64_t>&)
{
    const std::uint64_t status = Index(input, statusColumn);
    std::uint64_t flags[3];
    for (std::size_t k = 0; k < 3; ++k)
        flags[k] = Index(output, flagColumns[k]);
    for (std::uint64_t row = 0; row < input.getRowCount(); ++row)
    {
        const std::int64_t value = ReadOrZero(input, status, row);
        // The tests exclude each other, so at most one flag is 1: status 20 gives 1, 0, 0. Any
        // other status, and a null read as 0, gives three zeros.
        const bool set[3] = {value == 10 || value == 20, value == 30, value == 40};
        for (std::size_t k = 0; k < 3; ++k)
            WriteInteger(output, flags[k], row, set[k] ? 1 : 0, kNotInteger);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
