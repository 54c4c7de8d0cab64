/*
 * Keeps the state of one accelerator build: its parts, each with an insert and an update step, and
 * two column mirrors, one for the computers table and one shared by the other tables. A step asks
 * its part, and the part asks the context, whether the build is partial, so the flag lives in one
 * place. A mirror needs its source columns before a temporary table is registered, because
 * registration looks the written columns up among them. Two free functions derive the changed-flag
 * column from a mirrored column.
 */
#include "database/mappers/AcceleratorBuildContext.h"

#include <json/json.h>

#include <locale>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Accelerator
{

const AcceleratorWorkingTableDefinition& ComputersWorkingTable()
{
    static const AcceleratorWorkingTableDefinition definition{"tblw_computers", "computer_id"};
    return definition;
}

AcceleratorBuildContextMirrorData::AcceleratorBuildContextMirrorData(
    const AcceleratorWorkingTableDefinition& d)
    : m_tableName(d.tableName), m_idColumnName(d.idColumnName)
{
}

void AcceleratorBuildContextMirrorData::SetSourceColumns(MirrorSourceColumns columns)
{
    m_sourceColumnsSet = true;
    m_sourceColumns = std::move(columns);
    // The index and the list share the column objects, so a mark set through one shows in the
    // other. For a repeated column name, emplace keeps the first column.
    for (const auto& column : m_sourceColumns)
        m_columnsByName.emplace(column->columnName, column);
}

const MirrorSourceColumns& AcceleratorBuildContextMirrorData::SetWritenMirrorColumnsAndTempName(
    const std::string& temporaryTableName, const std::vector<std::string>& columnNames)
{
    static const MirrorSourceColumns empty;
    if (columnNames.empty())
        return empty;
    MirrorSourceColumns result;
    for (const auto& name : columnNames)
    {
        const auto found = m_columnsByName.find(name);
        if (found == m_columnsByName.end())
            continue;
        found->second->temporaryTableName = temporaryTableName;
        result.push_back(found->second);
    }
    // Names that match no mirrored column register nothing, so the same temporary table can still
    // be registered later with columns that do.
    if (result.empty())
        return empty;
    if (m_writtenMirrorColumns.count(temporaryTableName) != 0)
        throw std::runtime_error(
            "AcceleratorBuildContextMirrorData::SetWritenMirrorColumnsAndTempName: Temp table '" +
            temporaryTableName + "'name already exists in writen mirror columns");
    // The returned reference survives later registrations, since unordered_map does not move its
    // elements when it rehashes.
    return m_writtenMirrorColumns.emplace(temporaryTableName, std::move(result)).first->second;
}

bool AcceleratorBuildContextStep::IsPartial() const
{
    return m_part->IsPartial();
}

std::string AcceleratorBuildContextStep::Describe() const
{
    return "(" + m_part->GetName() + ", " + (IsPartial() ? "Partial" : "Full") + ", " +
           (m_update ? "Update" : "Insert") + ")";
}

bool AcceleratorBuildContextPart::IsPartial() const
{
    return m_context->IsPartial();
}

AcceleratorBuildContext::AcceleratorBuildContext(bool partial)
    : m_partial(partial),
      m_otherTables(AcceleratorWorkingTableDefinition{}),
      m_computers(ComputersWorkingTable())
{
}

AcceleratorBuildContextPart& AcceleratorBuildContext::AddPart(const std::string& name)
{
    // A deque does not move existing elements when it grows at the end, which keeps the steps'
    // pointers to their part valid.
    return m_parts.emplace_back(*this, name);
}

AcceleratorBuildContextMirrorData& AcceleratorBuildContext::GetMirrorData(const std::string& tableName)
{
    const std::string& computers = ComputersWorkingTable().tableName;
    // Equal lengths are required before the loop, which indexes both names with the same i.
    if (tableName.size() != computers.size())
        return m_otherTables;
    const std::locale locale;
    for (std::size_t i = 0; i < tableName.size(); ++i)
        if (std::toupper(tableName[i], locale) != std::toupper(computers[i], locale))
            return m_otherTables;
    return m_computers;
}

std::string GetIsChangedColumnName(const AcceleratorBuildContextMirrorSourceColumn& column)
{
    std::string name;
    // For example, "c.[name]" becomes "cname", and the result is "cnameChanged".
    for (char c : column.sourceExpression)
        if (c != '.' && c != '[' && c != ']')
            name += c;
    return name + "Changed";
}

std::string GetIsChangedColumnDefinition(const AcceleratorBuildContextMirrorSourceColumn& column)
{
    return GetIsChangedColumnName(column) + " BOOLEAN NOT NULL DEFAULT FALSE";
}

std::string ToCompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Accelerator
