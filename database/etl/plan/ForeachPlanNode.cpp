/*
 * Parses the single function of a foreach node and derives the node's columns from its parameters.
 * The JSON is checked step by step into a Function record, which ProcessFunctions then turns into
 * the function object and the column entries. The checks come first because ProcessFunctions takes
 * the first element of the lists without testing for empty ones.
 */
#include "database/etl/plan/ForeachPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{
const std::string kError = "CForeachPlanNode::parseFromJson(): ";
}

// The numbers are the type numbers that CForeachFunctionFactory accepts, so a new name also needs
// a slot there.
std::int32_t ForeachFunctionTypeFromString(const std::string& text)
{
    if (text == "OP_MERGE_TASK_STATUS")
        return 0;
    if (text == "OP_TRANSFORM_TASK_STATUS")
        return 1;
    if (text == "OP_RESOURCE_ID_2_STRING")
        return 2;
    throw std::runtime_error("ForeachFunctionTypeFromString");
}

// Returns a list in both cases, so a single name becomes a list of one. The single form is
// preferred when both are present.
std::vector<std::string> CForeachPlanNode::ReadNames(const Json::Value& parameter, const std::string& single,
                                                     const std::string& several) const
{
    if (parameter.isMember(single))
        return {ToString(JsonRequired(single, parameter))};
    return ToString(JsonArray(several, parameter));
}

void CForeachPlanNode::ParseNodeJson(const Json::Value& definition)
{
    const Json::Value list = JsonRequired("functions", definition);
    if (!list.isArray())
        throw std::runtime_error(kError + "field 'functions' is not array.");
    if (list.size() != 1)
        throw std::runtime_error(kError + "only ONE function is allowed.");
    const Json::Value& element = list[0];
    if (!element.isObject())
        throw std::runtime_error(kError + "function on index 0 is not object.");
    const std::string typeText = ToString(JsonRequired("type", element));
    const Json::Value parameters = JsonRequired("parameters", element);
    if (!parameters.isArray())
        throw std::runtime_error(kError + "field 'parameters' is not array.");
    Function record;
    record.type = ForeachFunctionTypeFromString(typeText);
    for (Json::ArrayIndex j = 0; j < parameters.size(); ++j)
    {
        const Json::Value& parameter = parameters[j];
        if (!parameter.isObject())
            throw std::runtime_error(kError + "field[" + std::to_string(j) +
                                     "] 'column' in 'parameters' is not object.");
        // Together with the presence tests below, the size of two means exactly one source field
        // and one destination field: an unknown extra field, or both source forms at once, is
        // rejected.
        if (parameter.size() != 2)
            throw std::runtime_error(kError + "parameter required 'src' and 'dest' only.");
        const bool oneSource = parameter.isMember("src_column");
        const bool sources = parameter.isMember("src_columns");
        const bool destinations = parameter.isMember("dst_columns");
        if (!oneSource && !sources)
            throw std::runtime_error(kError + "parameter required 'src'.");
        if (!parameter.isMember("dst_column") && !destinations)
            throw std::runtime_error(kError + "parameter required 'dst'.");
        // Many-to-many is refused by field name, even when each list holds one entry.
        if (sources && destinations)
            throw std::runtime_error(kError +
                                     "combination 'src_columns' and 'dst_columns' is not supported.");
        Parameter entry{ReadNames(parameter, "src_column", "src_columns"),
                        ReadNames(parameter, "dst_column", "dst_columns")};
        // Catches empty arrays such as "dst_columns": [], which pass the tests for presence.
        if (entry.sourceColumns.empty() || entry.destinationColumns.empty())
            throw std::runtime_error(kError +
                                     "'src_column(s)' and 'dst_column(s)' must contains at least one value.");
        record.parameters.push_back(std::move(entry));
    }
    functions.push_back(std::move(record));
    // Must come after the push, since it reads the front of functions.
    ProcessFunctions();
}

void CForeachPlanNode::ProcessFunctions()
{
    const Function& first = functions.front();
    function = CForeachFunctionFactory::create(first.type);
    // The function receives the full name lists, including sources that get no column entry of
    // their own below.
    for (const Parameter& parameter : first.parameters)
        function->parameters.emplace_back(parameter.sourceColumns, parameter.destinationColumns);
    for (const Parameter& parameter : first.parameters)
    {
        const std::size_t sources = parameter.sourceColumns.size();
        const std::size_t destinations = parameter.destinationColumns.size();
        // One source with several destinations gives one column per destination: a with x, y adds
        // a->x and a->y. These are not entered in functionColumnNames or createdColumns.
        if (sources == 1 && destinations > 1)
        {
            for (const std::string& destination : parameter.destinationColumns)
                AddColumn(parameter.sourceColumns.front(), destination);
        }
        else if (destinations == 1)
        {
            // Several sources with one destination add a single column based on the first source:
            // a, b with x adds a->x, and b is known only to the function. One-to-one lands here
            // too, because the branch above needs more than one destination.
            const std::string& destination = parameter.destinationColumns.front();
            AddColumn(parameter.sourceColumns.front(), destination);
            functionColumnNames.push_back(destination);
            createdColumns.insert(destination);
        }
        else
        {
            throw std::runtime_error("CForeachPlanNode::ProcessFunctions(): src=" + std::to_string(sources) +
                                     " dst=" + std::to_string(destinations) +
                                     "; required src=1, dst=1..n or src=1..n, dst=1");
        }
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
