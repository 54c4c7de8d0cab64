// Evaluates composite filters parsed from the input against a record whose
// symbols all carry the same values: the operands of the filter's own first
// simple filter plus a fixed row of every kind. Symbol ids divisible by 7
// have no data.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "pki/filter/CompositeFilterEvaluator.h"

namespace
{

using Brix::Common::DataDefinition::Common::MultiDataType;
using Brix::Common::DataDefinition::Filter::CompositeFilter;

MultiDataType FixedRow()
{
    MultiDataType row;
    row.add_val_bool(true);
    row.add_val_int(3600);
    row.add_val_double(0.5);
    row.add_val_res_id(7);
    row.add_val_string("Server 10.0.0.1");
    row.add_val_string("::1");
    auto* time = row.add_val_time_date();
    time->set_year(2024);
    time->set_month(2);
    time->set_day(29);
    row.add_val_uuid()->set_uuid("00000000-0000-0000-7001-000000000001");
    return row;
}

const MultiDataType* FirstOperand(const CompositeFilter& filter)
{
    if (filter.filters_size() > 0)
        return &filter.filters(0).operand();
    for (const auto& child : filter.compositefilters())
        if (const auto* operand = FirstOperand(child))
            return operand;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CompositeFilter filter;
    if (!filter.ParsePartialFromArray(data, static_cast<int>(size)))
        return 0;
    static const MultiDataType kFixed = FixedRow();
    MultiDataType values = kFixed;
    if (const auto* operand = FirstOperand(filter))
        values.MergeFrom(*operand);
    const Brix::Common::Library::SymbolDataProvider provider = [&](std::int32_t id, MultiDataType& out)
    {
        if (id % 7 == 0)
            return false;
        out = values;
        return true;
    };
    const Brix::Common::Library::CCompositeFilterEvaluator evaluator;
    try
    {
        evaluator.EvaluateFilter(filter, provider);
    }
    catch (const std::exception&)
    {
        // Refusals are the expected outcome of malformed filters.
    }
    std::vector<std::int32_t> ids;
    evaluator.CollectSymbolIds(filter, ids);
    return 0;
}
