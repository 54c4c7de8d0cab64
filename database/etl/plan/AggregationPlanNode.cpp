/*
 * Reads the "agg" list of an aggregation node from its JSON and registers the columns it needs.
 * Each aggregate adds one entry to four parallel lists, for source, output, type and reference
 * columns, so one index describes one aggregate in all of them. Malformed input throws, which can
 * leave the entries read so far in the node.
 */
#include "database/etl/plan/AggregationPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CAggregationPlanNode::ParseNodeJson(const Json::Value& definition)
{
    const Json::Value aggregates = JsonRequired("agg", definition);
    if (!aggregates.isArray())
        throw std::runtime_error("CAggregationPlanNode: AggFn is not array");
    if (aggregates.empty())
        throw std::runtime_error("CAggregationPlanNode: there is not aggregation function.");
    for (const Json::Value& aggregate : aggregates)
    {
        if (!aggregate.isObject())
            throw std::runtime_error("CAggregationPlanNode: AggFn is not object");
        const std::string typeText = ToString(JsonRequired("type", aggregate));
        const Json::Value sourceValue = JsonRequired("src_column", aggregate);
        const std::string source = ToString(sourceValue);
        // Without "dst_column" the result takes the source's name: "src_column" "v" alone gives
        // output v.
        const std::string output = ToString(JsonOptional("dst_column", aggregate, sourceValue));
        aggSourceColumns.push_back(source);
        aggOutputColumns.push_back(output);
        aggTypes.push_back(typeText);
        AddColumn(source, output);

        // Starts with no outputs and is stored even if "ref_columns" is absent, which keeps this
        // list as long as the other three.
        RefColumns references{source, {}};
        const Json::Value refColumns = JsonOptional("ref_columns", aggregate);
        if (!refColumns.isNull())
        {
            if (!refColumns.isArray())
                throw std::runtime_error("CAggregationPlanNode: 'ref_columns' is not array.");
            for (const Json::Value& reference : refColumns)
            {
                if (reference.isString())
                {
                    // A plain string keeps its name, so source and output are the same and nothing
                    // goes into refColumnSources.
                    AddColumn(reference.asString(), reference.asString());
                    references.outputs.push_back(reference.asString());
                }
                else if (reference.isObject())
                {
                    const auto [refSource, refOutput] = ParseSrcDstJson(reference);
                    AddColumn(refSource, refOutput);
                    references.outputs.push_back(refOutput);
                    // Keyed by output name: if two references use the same output, the later
                    // source replaces the earlier one.
                    refColumnSources[refOutput] = refSource;
                }
                else
                {
                    throw std::runtime_error(
                        "CAggregationPlanNode: 'ref_column' is not string or src->dst map.");
                }
            }
        }
        aggRefColumns.push_back(std::move(references));
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
