/*
 * Checks that the inputs and clauses of a multi-way join form a star and stores them by input
 * number. Inputs are treated as vertices and clauses as edges: the one vertex with more than one
 * edge is the fact input, the others are dimensions. ParseNodeJson numbers the inputs before it
 * reads the clauses, because clauses name inputs by key. ComputeRoots relies on the same numbering
 * to match inputs with children.
 */
#include "database/etl/plan/MWJoinPlanNode.h"

#include <algorithm>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CMWJoinPlanNode::ParseNodeJson(const Json::Value& definition)
{
    for (int k = 1; k <= 10; ++k)
    {
        const std::string key = std::to_string(k);
        const Json::Value value = JsonOptional(key, definition);
        if (value.isNull())
            continue;
        std::vector<ColumnPair> pairs;
        if (value.isArray() || value.isObject())
        {
            for (const Json::Value& element : value)
            {
                pairs.push_back(ParseSrcDstJson(element));
                AddColumn(pairs.back().first, pairs.back().second);
            }
        }
        // Skipped keys leave no gap: with "1", "3" and "10" present, the indexes are 0, 1 and 2.
        inputIndexByKey[key] = inputColumnPairs.size();
        inputColumnPairs.push_back(std::move(pairs));
    }

    const Json::Value clauses = JsonRequired("join_clauses", definition);
    if (!clauses.isArray())
        throw std::runtime_error("CMWJoinPlanNode::parseFromJson(): join-clauses is not array. NODE: " +
                                 name);
    std::vector<std::uint64_t> edgeCounts;
    for (const Json::Value& clause : clauses)
    {
        if (!clause.isObject())
            throw std::runtime_error("CMWJoinPlanNode::parseFromJson(): join-clause is not object");
        if (clause.size() != 2)
            throw std::runtime_error(
                "CMWJoinPlanNode::parseFromJson(): join-clause required 2 table (left,right)");
        // JsonCpp returns member names sorted as text, so "10" comes before "2". The fact side is
        // settled later from the edge counts, not from this order.
        const std::vector<std::string> members = clause.getMemberNames();
        const std::string& first = members[0];
        const std::string& second = members[1];
        if (inputIndexByKey.count(first) == 0)
            throw std::runtime_error(
                "CMWJoinPlanNode::parseFromJson(): join-clause cannot find first clause " + first +
                " among columns");
        if (inputIndexByKey.count(second) == 0)
            throw std::runtime_error(
                "CMWJoinPlanNode::parseFromJson(): join-clause cannot find second clause " + second +
                " among columns");
        clauseKeyColumns.emplace_back(ToString(JsonArray(first, clause)),
                                      ToString(JsonArray(second, clause)));
        clauseInputs.emplace_back(first, second);
        const std::uint64_t a = inputIndexByKey[first];
        const std::uint64_t b = inputIndexByKey[second];
        // Grows but does not shrink: from empty, a = 0 and b = 2 give size 3, with new counters at
        // 0.
        edgeCounts.resize(std::max<std::uint64_t>(edgeCounts.size(), std::max(a, b) + 1), 0);
        ++edgeCounts[a];
        ++edgeCounts[b];
    }

    bool factFound = false;
    for (std::uint64_t vertex = 0; vertex < edgeCounts.size(); ++vertex)
    {
        // Clauses 1-2 and 1-3 give the counts 2, 1, 1, so input 0 is the fact. A chain 1-2, 2-3,
        // 3-4 gives 1, 2, 2, 1 and is refused at the second count above one.
        if (edgeCounts[vertex] <= 1)
            continue;
        if (factFound)
            throw std::runtime_error("CMWJoinPlanNode::parseFromJson(): this is not star schema for join!");
        factFound = true;
        factInput = vertex;
    }
    // A single clause yields only counts of 1, so a plain two-input join ends here, as does an
    // empty clause list.
    if (!factFound)
        throw std::runtime_error(
            "CMWJoinPlanNode::parseFromJson(): this is not star schema for join! (binary join)");

    for (std::size_t i = 0; i < clauseInputs.size(); ++i)
    {
        const auto& [first, second] = clauseInputs[i];
        const auto& [firstKeys, secondKeys] = clauseKeyColumns[i];
        DimensionJoin join;
        // The key lists swap places when the fact is the clause's second member, so that
        // factKeyColumns holds the fact side either way. A clause without the fact, such as 4-5
        // beside 1-2 and 1-3, throws.
        if (inputIndexByKey[first] == factInput)
            join = {inputIndexByKey[second], second, firstKeys, secondKeys};
        else if (inputIndexByKey[second] == factInput)
            join = {inputIndexByKey[first], first, secondKeys, firstKeys};
        else
            throw std::runtime_error("Cannot find fact table id");
        dimensionJoins[join.input] = join;
    }
    // Each dimension is in exactly one clause by now, so n clauses join n + 1 inputs. Four inputs
    // with two clauses would leave one input unjoined.
    if (inputColumnPairs.size() != clauseInputs.size() + 1)
        throw std::runtime_error(
            "CMWJoinPlanNode::parseFromJson(): join clause size do not agree with input tables size");
}

void CMWJoinPlanNode::ComputeRoots()
{
    RequireChildren(children.size() >= 2,
                    "CMWJoinPlanNode::ComputeRoots(): join required minimal two childs");
    // Each input is read from its own child: a missing one is a broken plan,
    // reported before any child is read.
    if (children.size() < inputColumnPairs.size())
        throw std::runtime_error("CMWJoinPlanNode::ComputeRoots(): node " + name + " has " +
                                 std::to_string(children.size()) + " children for " +
                                 std::to_string(inputColumnPairs.size()) + " inputs");
    for (std::size_t i = 0; i < inputColumnPairs.size(); ++i)
        for (const auto& pair : inputColumnPairs[i])
            ComputeRootsForSingleChild(pair.second, *children[i]);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
