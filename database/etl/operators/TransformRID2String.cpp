/*
 * Turns input rows into zero, one or several cause rows. The two column-list methods store the
 * parameter names in members and describe columns under those names. Process later finds its input
 * and output columns by the stored names, so the names must be set before it runs. Both lists hand
 * out the same causeDictionary. Process adds one rowPositions entry for every row it writes, which
 * ties output rows back to their input rows.
 */
#include "database/etl/operators/TransformRID2String.h"

#include "database/etl/operators/BRIXTranslator.h"
#include "database/etl/operators/CellCopy.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

ColumnSpec OwnColumn(const std::string& name, ColumnType type,
                     std::shared_ptr<CAbstractDictionary> dictionary = {})
{
    return {{name, type, 512, ColumnMetadataType::Plain, kColumnOptions}, std::move(dictionary)};
}

}  // namespace

CTransformRID2String::CTransformRID2String()
    : CForeachFunction(2), causeDictionary(CreateDictionary(ColumnType::STRING_U))
{
}

// The first parameter gives its whole source list; of each output list only the first name is
// taken. With a count above 2, at() throws std::out_of_range if the third or fourth parameter is
// absent.
void CTransformRID2String::TakeNames(std::size_t parameterCount)
{
    sourceColumns = parameters.at(0).first;
    causeColumn = parameters.at(0).second.at(0);
    languageColumn = parameters.at(1).second.at(0);
    if (parameterCount > 2)
    {
        groupColumn = parameters.at(2).second.at(0);
        flagColumn = parameters.at(3).second.at(0);
    }
}

void CTransformRID2String::GetOwnTableColumns(std::vector<ColumnSpec>& columns)
{
    // Asking for four names also fills groupColumn, which Process looks up in its output table.
    TakeNames(4);
    columns.push_back(OwnColumn(causeColumn, ColumnType::STRING_U, causeDictionary));
    columns.push_back(OwnColumn(languageColumn, ColumnType::INT64_U));
    columns.push_back(OwnColumn(groupColumn, ColumnType::INT32_U));
}

void CTransformRID2String::GetResultColumns(AbstractTable&, std::vector<ColumnSpec>& columns)
{
    TakeNames(2);
    columns.push_back(OwnColumn(causeColumn, ColumnType::STRING_U, causeDictionary));
    columns.push_back(OwnColumn(languageColumn, ColumnType::INT64_U));
}

void CTransformRID2String::Process(AbstractTable& input, AbstractTable& output,
                                   std::vector<std::uint64_t>& rowPositions)
{
    if (engine == nullptr)
        throw std::runtime_error("CTransformRID2String::Process(): engine is not initialized");
    const auto& resources = engine->GetResources();
    const auto found = resources.find("rid2string");
    if (found == resources.end())
        throw std::runtime_error("CTransformRID2String::Process() cannot find resource 'rid2string'");
    // The cast gives null for a resource of another type. The member keeps the translator alive
    // after the call.
    translator = std::dynamic_pointer_cast<CBRIXTranslator>(found->second);
    if (!translator)
        throw std::runtime_error(
            "CTransformRID2String::Process()cannot convert resource 'rid2string' to ICUTranslator");

    // Positions and types are settled once, before the row loop, so an unsupported type throws
    // before any output row is written.
    struct Source
    {
        std::uint64_t column;
        bool identifier;
    };
    std::vector<Source> sources;
    for (const auto& name : sourceColumns)
    {
        const auto column = static_cast<std::uint64_t>(input.getColumnIndex(name));
        const DataType type = getDataType(input.getColumnDescription(column, 0).dataType);
        if (type != DataType::Int64Type && type != DataType::StringType)
            throw std::runtime_error(
                "CTransformRID2String::Process(): function support only string or int64 types.");
        sources.push_back({column, type == DataType::Int64Type});
    }
    const auto cause = static_cast<std::uint64_t>(output.getColumnIndex(causeColumn));
    const auto language = static_cast<std::uint64_t>(output.getColumnIndex(languageColumn));
    const auto group = static_cast<std::uint64_t>(output.getColumnIndex(groupColumn));
    auto& causes = dynamic_cast<BaseDictionary<std::string>&>(*output.getDictionary(cause, 0));
    const char* const kNotInteger =
        "CTransformRID2String::Process(): function support only string or int64 types.";
    std::uint64_t outputRow = 0;
    // The reserve is only a first size, since one identifier can give several rows. Entries are
    // appended, so the vector must arrive empty for its index to equal the output row.
    rowPositions.reserve(input.getRowCount());
    const auto write = [&](std::uint64_t row, const std::string& text, std::int64_t position)
    {
        rowPositions.push_back(row);
        output.setSurrogateValue0(cause, outputRow, causes.getCodeForValue(text));
        WriteInteger(output, language, outputRow, position, kNotInteger);
        WriteInteger(output, group, outputRow, static_cast<std::int64_t>(row), kNotInteger);
        ++outputRow;
    };
    // For example, row 0 with only nulls, row 1 with an identifier in two languages and row 2 with
    // plain text give rowPositions 1, 1, 2 and the same numbers in the group column.
    for (std::uint64_t row = 0; row < input.getRowCount(); ++row)
    {
        for (const Source& source : sources)
        {
            if (input.isNullValue(source.column, row))
                continue;
            if (source.identifier)
            {
                const std::int64_t id = ReadInteger(input, source.column, row, kNotInteger);
                // The load comes before the search of texts. An identifier still without entries
                // throws; it does not fall back to the next source column.
                translator->LoadTranslations(id);
                const auto range = translator->texts.equal_range(id);
                if (range.first == range.second)
                    throw std::runtime_error("CTransformRID2String::Process(): cannot find resource id " +
                                             std::to_string(id) + " in translator");
                for (auto entry = range.first; entry != range.second; ++entry)
                    write(row, entry->second.second, static_cast<std::int64_t>(entry->second.first));
                break;
            }
            const std::string text =
                dynamic_cast<const BaseDictionary<std::string>&>(*input.getDictionary(source.column, 0))
                    .getValueForCode(input.getSurrogateValue(source.column, row));
            // Empty text counts like null: the next source column gets its turn, and a row with no
            // column left writes nothing.
            if (text.empty())
                continue;
            write(row, text, -1);
            break;
        }
    }
    rowPositions.shrink_to_fit();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
