/*
 * Fills a report template step by step. Create allocates the message and keeps it in m_template;
 * the adding methods append to its data and dereference that pointer unchecked. The caller of
 * Create holds the same object and sees each addition at once. Symbols go through AddUsedSymbol
 * and operand filters through AddFilter, so the interval and relative-time variants only complete
 * the entry just appended. Entries keep the order of the calls.
 */
#include "infrastructure/utilities/reports/ReportTemplateCreator.h"

namespace Brix::Common::Reports
{

namespace
{

// Merges several lambdas into one callable for std::visit; overload resolution then picks the
// lambda by the type the variant holds.
template <typename... F>
struct Overloaded : F...
{
    using F::operator()...;
};
// The deduction guide supplies the lambda types, which cannot be written out by name.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::shared_ptr<CReportTemplateCreator::ReportTemplate> CReportTemplateCreator::Create(
    std::int32_t queryUsageDefinitionId, const std::string& consolePath)
{
    m_template = std::make_shared<ReportTemplate>();
    m_template->mutable_data()->set_console_path(consolePath);
    m_template->mutable_data()->set_query_usage_definition_id(queryUsageDefinitionId);
    // Calling the mutable accessor marks the rendering as present although it is still empty.
    m_template->mutable_rendering();
    return m_template;
}

// The returned reference points into the template, which owns the entry, so callers can set more
// on it. The aggregation parameters are marked present even if nothing is put in them.
CReportTemplateCreator::UsedSymbol& CReportTemplateCreator::AddUsedSymbol(std::int32_t columnId,
                                                                          std::int32_t symbolId)
{
    auto* used = m_template->mutable_data()->add_used_symbol();
    used->set_column_id(columnId);
    used->set_symbol_id(symbolId);
    used->mutable_aggregation_parameter();
    return *used;
}

// Each number serves as both column and symbol identifier, so 7 yields column 7 showing symbol 7.
void CReportTemplateCreator::AddUsedSymbols(const std::vector<std::int32_t>& symbolIds)
{
    for (const auto symbolId : symbolIds)
        AddUsedSymbol(symbolId, symbolId);
}

void CReportTemplateCreator::AddUsedSymbolPairs(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs)
{
    for (const auto& [columnId, symbolId] : pairs)
        AddUsedSymbol(columnId, symbolId);
}

void CReportTemplateCreator::AddUsedSymbolWithInterval(
    std::int32_t columnId, std::int32_t symbolId,
    DataDefinition::Reports::Report::AggregationParameters::TimeInterval interval)
{
    AddUsedSymbol(columnId, symbolId).mutable_aggregation_parameter()->set_interval(interval);
}

void CReportTemplateCreator::AddUsedSymbolWithIntervalList(std::int32_t columnId, std::int32_t symbolId,
                                                           const std::vector<IntervalPair>& intervals)
{
    auto* parameters = AddUsedSymbol(columnId, symbolId).mutable_aggregation_parameter();
    for (const auto& [count, unit] : intervals)
    {
        auto* pair = parameters->add_interval_list();
        pair->set_num_time_unit(count);
        // The unit is cast without a check, so it must already be a value of the schema's enum.
        pair->set_time_unit(
            static_cast<DataDefinition::Reports::Report::AggregationParameters::TimeUnit>(unit));
    }
}

void CReportTemplateCreator::AddFilter(const std::vector<FilterValue>& values, std::int32_t symbolId,
                                       std::int32_t op)
{
    auto* filter = m_template->mutable_data()->add_filter();
    filter->set_symbol_id(symbolId);
    filter->set_used_operator(static_cast<DataDefinition::Filter::FilterDefinition::Operators>(op));
    // Created before the loop, so that a filter without values still carries an operand, though an
    // empty one.
    auto* operand = filter->mutable_operand();
    // Values are sorted into one list per type. Order within a type survives, but order between
    // types does not: 4, "a", 6 becomes the integers 4, 6 and the string "a".
    for (const auto& value : values)
        std::visit(Overloaded{[&](bool v) { operand->add_val_bool(v); },
                              [&](std::int64_t v) { operand->add_val_int(v); },
                              [&](double v) { operand->add_val_double(v); },
                              [&](const ResourceId& v) { operand->add_val_res_id(v.value); },
                              [&](const std::string& v) { operand->add_val_string(v); },
                              [&](const DateTime& v)
                              {
                                  auto* time = operand->add_val_time_date();
                                  time->set_year(v.year);
                                  time->set_month(v.month);
                                  time->set_day(v.day);
                                  time->set_hour(v.hour);
                                  time->set_minute(v.minute);
                                  time->set_second(v.second);
                              },
                              [&](const UuidText& v) { operand->add_val_uuid()->set_uuid(v.text); }},
                   value);
}

void CReportTemplateCreator::AddFilterWithoutOperand(std::int32_t symbolId, std::int32_t op)
{
    AddFilter({}, symbolId, op);
}

void CReportTemplateCreator::AddRelativeTimeFilter(const RelativeTimeSpec& spec, std::int32_t symbolId,
                                                   bool round)
{
    using TimeUnit = DataDefinition::Common::RelativeTimeInterval;
    AddFilterWithoutOperand(symbolId, DataDefinition::Filter::FilterDefinition::OP_EQUAL);
    // The filter appended just above is the last one, which is what rbegin reaches.
    auto* interval =
        m_template->mutable_data()->mutable_filter()->rbegin()->mutable_operand()->add_val_time_interval();
    interval->set_durationto(spec.durationTo);
    // With −1 the field stays unset, so a reader can tell a missing start from a start of 0.
    if (spec.durationFrom != -1)
        interval->set_durationfrom(spec.durationFrom);
    // The flag decides which fields are present, not their value: either the two separate ones or
    // the joint one, written as false in both cases.
    if (round)
    {
        interval->set_rounddurationfrom(false);
        interval->set_rounddurationto(false);
    }
    else
        interval->set_roundduration(false);
    static const TimeUnit::TimeUnit kUnits[] = {TimeUnit::TD_YEAR, TimeUnit::TD_MONTH,  TimeUnit::TD_DAY,
                                                TimeUnit::TD_HOUR, TimeUnit::TD_MINUTE, TimeUnit::TD_SECOND};
    // An index outside 0 to 5 falls back to hours, so 9 gives TD_HOUR instead of reading past the
    // table.
    interval->set_timeunit(spec.unit >= 0 && spec.unit < 6 ? kUnits[spec.unit] : TimeUnit::TD_HOUR);
}

void CReportTemplateCreator::AddSortings(const std::vector<SortSpec>& sortings)
{
    for (const auto& sorting : sortings)
    {
        auto* entry = m_template->mutable_data()->add_sorting();
        entry->set_symbol_id(sorting.symbolId);
        // Without a given direction the field stays unset, and a reader gets the schema default.
        if (sorting.ascending)
            entry->set_ascending(*sorting.ascending);
    }
}

}  // namespace Brix::Common::Reports
