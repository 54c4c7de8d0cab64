/*
 * Turns the JSON of a two-input join into column pairs, key lists and a join type, then traces
 * output columns to their origin. Parsing fills the base's column map from both sides, and
 * ComputeRoots later uses the stored pairs to decide which child a column comes from. The empty
 * ParseColumnsJson override means that no "columns" array is needed.
 */
#include "database/etl/plan/JoinPlanNode.h"

#include <map>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

JoinType JoinTypeFromString(const std::string& text)
{
    static const std::map<std::string, JoinType> kTypes = {
        {"INNER_JOIN", JoinType::INNER_JOIN},
        {"LEFT_OUTER_JOIN", JoinType::LEFT_OUTER_JOIN},
        {"RIGHT_OUTER_JOIN", JoinType::RIGHT_OUTER_JOIN},
        {"FULL_OUTER_JOIN", JoinType::FULL_OUTER_JOIN},
        {"LEFT_OUTER_SEMIJOIN", JoinType::LEFT_OUTER_SEMIJOIN}};
    const auto found = kTypes.find(text);
    if (found == kTypes.end())
        throw std::runtime_error("JoinTypeFromString");
    return found->second;
}

void CJoinPlanNode::ParseNodeJson(const Json::Value& definition)
{
    const auto left = JsonArray("left_columns", definition);
    const auto right = JsonArray("right_columns", definition);
    for (const Json::Value& element : left)
    {
        leftColumnPairs.push_back(ParseSrcDstJson(element));
        AddColumn(leftColumnPairs.back().first, leftColumnPairs.back().second);
    }
    for (const Json::Value& element : right)
    {
        rightColumnPairs.push_back(ParseSrcDstJson(element));
        // Both sides share one column map, so AddColumn throws when a right output repeats a left
        // one.
        AddColumn(rightColumnPairs.back().first, rightColumnPairs.back().second);
    }
    const Json::Value clause = JsonRequired("join_clause", definition);
    leftKeyColumns = ToString(JsonArray("left_columns", clause));
    rightKeyColumns = ToString(JsonArray("right_columns", clause));
    // ["A", "B"] against ["C"] gives 2 and 1 and is refused, as each key needs a partner.
    if (leftKeyColumns.size() != rightKeyColumns.size())
        throw std::runtime_error("CJoinPlanNode: different size of columns in json clause");
    // A missing or null type keeps INNER_JOIN; an empty string is not in the table and throws.
    const Json::Value typeValue = JsonOptional("joinType", definition);
    if (!typeValue.isNull())
        joinType = JoinTypeFromString(ToString(typeValue));
}

void CJoinPlanNode::ComputeRoots()
{
    RequireChildren(children.size() == 2,
                    "CJoinPlanNode::ComputeRoots(): join required left and right child");
    // The lookup copies the child's root, so both children must have computed theirs first.
    for (const auto& pair : leftColumnPairs)
        ComputeRootsForSingleChild(pair.second, *children[0]);
    for (const auto& pair : rightColumnPairs)
        ComputeRootsForSingleChild(pair.second, *children[1]);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
