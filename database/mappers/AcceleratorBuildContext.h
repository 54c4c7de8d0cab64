#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Json
{
class Value;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Accelerator
{

/// What the mirror needs of a working-table definition: its name and id column.
struct AcceleratorWorkingTableDefinition
{
    std::string tableName;
    std::string idColumnName;
};

/// The computers working table of the accelerator.
const AcceleratorWorkingTableDefinition& ComputersWorkingTable();

/// One mirrored column of a working table.
struct AcceleratorBuildContextMirrorSourceColumn
{
    AcceleratorBuildContextMirrorSourceColumn(std::uint64_t index, std::string columnName,
                                              std::string sourceExpression)
        : index(index), columnName(std::move(columnName)), sourceExpression(std::move(sourceExpression))
    {
    }

    std::uint64_t index;
    std::string columnName;
    std::string sourceExpression;
    std::string temporaryTableName;
    std::uint64_t changedRows = 0;
};

using MirrorSourceColumnPtr = std::shared_ptr<AcceleratorBuildContextMirrorSourceColumn>;
using MirrorSourceColumns = std::vector<MirrorSourceColumnPtr>;

/// The mirror data of one working table during a partial build.
class AcceleratorBuildContextMirrorData
{
public:
    explicit AcceleratorBuildContextMirrorData(const AcceleratorWorkingTableDefinition& definition);

    void SetSourceColumns(MirrorSourceColumns columns);
    /// The mirrored columns among the names, each marked with the temporary
    /// table; throws when that table was registered before with columns.
    const MirrorSourceColumns& SetWritenMirrorColumnsAndTempName(const std::string& temporaryTableName,
                                                                 const std::vector<std::string>& columnNames);

    bool AreSourceColumnsSet() const { return m_sourceColumnsSet; }
    const std::string& GetTableName() const { return m_tableName; }
    const std::string& GetIdColumnName() const { return m_idColumnName; }
    const MirrorSourceColumns& GetSourceColumns() const { return m_sourceColumns; }

private:
    bool m_sourceColumnsSet = false;
    std::string m_tableName;
    std::string m_idColumnName;
    MirrorSourceColumns m_sourceColumns;
    std::unordered_map<std::string, MirrorSourceColumnPtr> m_columnsByName;
    std::unordered_map<std::string, MirrorSourceColumns> m_writtenMirrorColumns;
};

class AcceleratorBuildContext;
class AcceleratorBuildContextPart;

/// The insert or the update step of one builder part.
class AcceleratorBuildContextStep
{
public:
    AcceleratorBuildContextStep(AcceleratorBuildContextPart& part, bool update)
        : m_part(&part), m_update(update)
    {
    }

    bool IsPartial() const;
    bool IsUpdate() const { return m_update; }
    void SetCounts(std::uint64_t read, std::uint64_t written)
    {
        m_rowsRead = read;
        m_rowsWritten = written;
    }
    std::uint64_t GetRowsRead() const { return m_rowsRead; }
    std::uint64_t GetRowsWritten() const { return m_rowsWritten; }
    bool hasData = false;
    /// "(part, Full|Partial, Insert|Update)", the prefix of the builder's lines.
    std::string Describe() const;

private:
    AcceleratorBuildContextPart* m_part;
    bool m_update;
    std::uint64_t m_rowsRead = 0;
    std::uint64_t m_rowsWritten = 0;
};

class AcceleratorBuildContextPart
{
public:
    AcceleratorBuildContextPart(AcceleratorBuildContext& context, std::string name)
        : m_context(&context), m_name(std::move(name)), insertStep(*this, false), updateStep(*this, true)
    {
    }
    AcceleratorBuildContextPart(const AcceleratorBuildContextPart&) = delete;
    AcceleratorBuildContextPart& operator=(const AcceleratorBuildContextPart&) = delete;

    bool IsPartial() const;
    const std::string& GetName() const { return m_name; }

private:
    AcceleratorBuildContext* m_context;
    std::string m_name;

public:
    AcceleratorBuildContextStep insertStep;
    AcceleratorBuildContextStep updateStep;
};

/// The bookkeeping of one accelerator build run.
class AcceleratorBuildContext
{
public:
    explicit AcceleratorBuildContext(bool partial);

    /// A new part; its address stays valid for the life of the context.
    AcceleratorBuildContextPart& AddPart(const std::string& name);
    /// The computers mirror data for "tblw_computers" in any letter case,
    /// the other tables' mirror data for any other name.
    AcceleratorBuildContextMirrorData& GetMirrorData(const std::string& tableName);
    bool IsPartial() const { return m_partial; }
    const std::deque<AcceleratorBuildContextPart>& GetParts() const { return m_parts; }

private:
    std::deque<AcceleratorBuildContextPart> m_parts;
    bool m_partial;
    AcceleratorBuildContextMirrorData m_otherTables;
    AcceleratorBuildContextMirrorData m_computers;
};

/// The source expression without ".", "[" and "]", followed by "Changed".
std::string GetIsChangedColumnName(const AcceleratorBuildContextMirrorSourceColumn& column);
/// The changed-flag column's definition for a temporary table.
std::string GetIsChangedColumnDefinition(const AcceleratorBuildContextMirrorSourceColumn& column);
/// The value as one line of JSON.
std::string ToCompactJson(const Json::Value& value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Accelerator
