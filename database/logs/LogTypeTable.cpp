/*
 * Turns the constant rows of the built-in log types into registration steps for the registry. A
 * step refers to its families, a family to its columns and a column to its aliases and tags by a
 * first index and a count into the table's shared arrays. Nothing is registered until the registry
 * calls a step; RegisterFamily then expands one family's rows and passes them to RegisterLogType.
 */
#include "database/logs/LogTypeTable.h"

#include <memory>
#include <span>
#include <vector>

#include "database/logs/ColumnRecords.h"
#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Logs
{

namespace
{

// A run of first 4 and count 2 views numbers[4] and numbers[5]; the run has to lie inside the
// array.
std::span<const std::int32_t> Numbers(const LogTypeTable& table, LogTypeNumbers numbers)
{
    return {table.numbers + numbers.first, numbers.count};
}

std::vector<std::int32_t> NumberList(const LogTypeTable& table, LogTypeNumbers numbers)
{
    const auto values = Numbers(table, numbers);
    return {values.begin(), values.end()};
}

void RegisterFamily(CLogTypeRegistry& registry, const LogTypeTable& table, const LogTypeFamilyRow& family)
{
    std::vector<SymbolDescriptorArgs> columns;
    columns.reserve(family.columnCount);
    for (const auto& row : std::span(table.columns + family.firstColumn, family.columnCount))
        columns.push_back(Column(row.name, row.deltaSymbol, NumberList(table, row.deltaAliases),
                                 row.eventSymbol, NumberList(table, row.eventAliases), row.dataType,
                                 MakeTags(Numbers(table, row.tags), row.defaultValue), row.otlType));
    // For an event family the delta and status fields of the row are not read.
    auto descriptor =
        family.status
            ? std::make_shared<const CLogMessageDescriptor>(family.deltaMessageType, family.eventMessageType,
                                                            family.statusMessageType, family.deltaLogType,
                                                            family.eventLogType)
            : std::make_shared<const CLogMessageDescriptor>(family.eventMessageType, family.eventLogType);
    auto log = registry.RegisterLogType(
        std::move(descriptor), MakeOptions(Numbers(table, family.logGroups), family.extraNumber), columns);
    // The flag can be set after registration because the registry holds this same object.
    if (family.multiProduct)
        log->SetMultiProduct();
}

}  // namespace

const std::vector<LogTypeBuilder>& GetLogTypeBuilders()
{
    static const std::vector<LogTypeBuilder> builders = []
    {
        const auto& table = GetBuiltInLogTypeTable();
        std::vector<LogTypeBuilder> steps;
        // The closures keep references to the rows, not copies, so the table has to outlive the
        // builders, which are static.
        for (const auto& step : std::span(table.steps, table.stepCount))
            steps.push_back(
                [&table, &step](CLogTypeRegistry& registry)
                {
                    for (const auto& family : std::span(table.families + step.firstFamily, step.familyCount))
                        RegisterFamily(registry, table, family);
                });
        return steps;
    }();
    return builders;
}

}  // namespace Brix::Common::Logs
