/*
 * Turns one dimension definition into a sub-plan that gives incoming rows their dimension key and
 * finds the dimension rows still to be added. Parsing settles the mode and the column lists first,
 * then writes a JSON definition for each inner node in use and lets that node parse it.
 * ComputeRoots later links the inner nodes to the two inputs and derives the column roots, and
 * CollectDimensionKey passes the key on through the diff node. The order matters: the wiring reads
 * the mode set by the parse, and the key travels along links that the wiring made.
 */
#include "database/etl/plan/DimensionPlanNode.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "database/etl/plan/DiffPlanNode.h"
#include "database/etl/plan/DistinctPlanNode.h"
#include "database/etl/plan/ICUPlanNode.h"
#include "database/etl/plan/IPAddressPlanNode.h"
#include "database/etl/plan/JoinPlanNode.h"
#include "database/etl/plan/PlanNodeFactory.h"
#include "database/etl/plan/SurrogateKeyPlanNode.h"
#include "database/etl/plan/UnionPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

template <class T>
std::shared_ptr<T> Create(PlanNodeType type)
{
    // The cast is unchecked, so the factory has to return the class that belongs to the type; a
    // mismatch would go unnoticed here.
    return std::static_pointer_cast<T>(CPlanNodeFactory::create(type));
}

void SortByDestination(std::vector<ColumnPair>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
}

void AppendNames(Json::Value& array, const std::vector<std::string>& names)
{
    for (const auto& each : names)
        array.append(each);
}

}  // namespace

// Both translation nodes are created up front because the mode is known only after the parse; the
// one whose mode is off is neither parsed nor wired.
CDimensionPlanNode::CDimensionPlanNode()
    : CPlanNode(PlanNodeType::DIMENSION_PLAN_NODE),
      distinctNode(Create<CDistinctPlanNode>(PlanNodeType::DISTINCT_PLAN_NODE)),
      icuNode(Create<CICUPlanNode>(PlanNodeType::ICU_PLAN_NODE)),
      ipNode(Create<CIPAddressPlanNode>(PlanNodeType::IPADDRESS_PLAN_NODE)),
      newJoinNode(Create<CJoinPlanNode>(PlanNodeType::JOIN_PLAN_NODE)),
      oldJoinNode(Create<CJoinPlanNode>(PlanNodeType::JOIN_PLAN_NODE)),
      diffNode(Create<CDiffPlanNode>(PlanNodeType::DIFF_PLAN_NODE)),
      unionNode(Create<CUnionPlanNode>(PlanNodeType::UNION_PLAN_NODE)),
      unionDimNode(Create<CUnionPlanNode>(PlanNodeType::UNION_PLAN_NODE)),
      surrogateKeyNode(Create<CSurrogateKeyPlanNode>(PlanNodeType::SURROGATE_KEY_PLAN_NODE))
{
}

// Sorts both lists by destination so that they can be compared index by index. Left a->x, b->y and
// right c->y, d->x both become x, y and pass, whatever their sources are. A non-empty left list
// without right columns fails the size test.
void CDimensionPlanNode::CheckLeftColumns()
{
    SortByDestination(leftColumnPairs);
    SortByDestination(rightColumnPairs);
    if (leftColumnPairs.size() != rightColumnPairs.size())
        throw std::runtime_error("size of left and right columns are different");
    for (std::size_t i = 0; i < leftColumnPairs.size(); ++i)
        if (leftColumnPairs[i].second != rightColumnPairs[i].second)
            throw std::runtime_error("destination of [left,right] columns are different [" +
                                     leftColumnPairs[i].second + "," + rightColumnPairs[i].second + "]");
}

// Relies on name and srcColumnNames being filled already: the first prefixes the names of the
// inner nodes, the second is the size that both column lists must match.
void CDimensionPlanNode::ParseNodeJson(const Json::Value& definition)
{
    const Json::Value skey = JsonRequired("skey", definition);
    const Json::Value icu = JsonOptional("icu", definition, nullValue);
    const Json::Value ipbits = JsonOptional("ipbits", definition, nullValue);
    const Json::Value lbits = JsonOptional("lbits", definition, nullValue);
    const Json::Value lbitsOpt = JsonOptional("lbitsOpt", definition, nullValue);
    ltypeColumn = ToString(JsonOptional("ltype", definition));

    const std::string sizeError =
        "CDimensionPlanNode::parseFromJson(): different size of left colums and right columns";
    const Json::Value right = JsonOptional("right_columns", definition);
    if (!right.isNull())
    {
        m_hasRightColumns = true;
        rightColumnPairs = ParseSrcDstArray(right);
        if (rightColumnPairs.size() != srcColumnNames.size())
            throw std::runtime_error(sizeError);
    }
    const Json::Value left = JsonOptional("left_columns", definition);
    if (!left.isNull())
    {
        leftColumnPairs = ParseSrcDstArray(left);
        if (leftColumnPairs.size() != srcColumnNames.size())
            throw std::runtime_error(sizeError);
        CheckLeftColumns();
    }

    // The three accepted combinations are ipbits alone, icu together with lbits, and none of them.
    // Anything else throws, for example icu without lbits, so at most one mode is on afterwards.
    if (!ipbits.isNull() && icu.isNull() && lbits.isNull())
    {
        icuMode = false;
        ipMode = true;
    }
    else if (!icu.isNull() && !lbits.isNull() && ipbits.isNull())
    {
        icuMode = true;
        ipMode = false;
    }
    else if (icu.isNull() && lbits.isNull() && ipbits.isNull())
    {
        icuMode = false;
        ipMode = false;
    }
    else
    {
        std::cout << definition.toStyledString() << std::endl;
        throw std::runtime_error(
            "CDimensionPlanNode::parseFromJson(): not properly setup icu&lbits or ipbits. Node: " + name);
    }

    std::tie(skeySrc, skeyDst) = ParseSrcDstJson(skey);
    if (icuMode)
    {
        lbitsColumn = ToString(lbits);
        icuPairs = ParseSrcDstArray(icu);
        if (!lbitsOpt.isNull())
            lbitsOptColumns = parseArrayJson(lbitsOpt);
    }
    // dimOrder keeps the order of the definition for building m_dimPairs, while dimColumns is
    // sorted further down and serves the other inner nodes.
    const std::vector<std::string> dimOrder = ToString(JsonArray("dim", definition));
    dimColumns = dimOrder;
    if (m_hasRightColumns)
    {
        for (const std::string& entry : dimOrder)
        {
            const auto found = std::find_if(rightColumnPairs.begin(), rightColumnPairs.end(),
                                            [&](const ColumnPair& pair) { return pair.second == entry; });
            // A "dim" entry that is not a destination of "right_columns" is left out of the
            // distinct node's columns instead of being an error.
            if (found == rightColumnPairs.end())
                continue;
            m_dimPairs.push_back(*found);
            m_dimSources.push_back(found->first);
        }
    }
    std::sort(dimColumns.begin(), dimColumns.end());
    std::sort(m_dimSources.begin(), m_dimSources.end());

    const std::vector<std::string>& d = dimColumns;
    // Takes the array by value, so the optional column is added to a copy and the caller's list
    // stays as it was.
    auto withLtype = [&](Json::Value columns)
    {
        if (!ltypeColumn.empty())
            columns.append(ltypeColumn);
        return columns;
    };

    // The distinct node: named only after its parse.
    {
        Json::Value columns(Json::arrayValue);
        if (m_hasRightColumns)
            for (const auto& pair : m_dimPairs)
                columns.append(ColumnSpecToJson(pair));
        else
            AppendNames(columns, d);
        Json::Value node(Json::objectValue);
        node["type"] = "DISTINCT_PLAN_NODE";
        node["columns"] = withLtype(columns);
        distinctNode->parseFromJson(node);
        distinctNode->name = name + ".distinct";
    }

    // Lists source and destination of each pair, then the dimension columns that are not a source
    // already. With dimension columns city and name and the pair name->name2, the result is name,
    // name2, city; without the set, name would appear twice.
    auto pairColumns = [&](const std::vector<ColumnPair>& pairs)
    {
        Json::Value columns(Json::arrayValue);
        std::set<std::string> sources;
        for (const auto& [source, destination] : pairs)
        {
            columns.append(source);
            columns.append(destination);
            sources.insert(source);
        }
        for (const auto& each : d)
            if (sources.count(each) == 0)
                columns.append(each);
        return columns;
    };

    if (icuMode)
    {
        for (const auto& [source, destination] : icuPairs)
            translatedPairs.emplace_back(source, destination, false);
        Json::Value node(Json::objectValue);
        node["type"] = "ICU_PLAN_NODE";
        Json::Value pairs(Json::arrayValue);
        for (const auto& pair : icuPairs)
            pairs.append(NamesToJson({pair.first, pair.second}));
        node["icu"] = pairs;
        node["lbits"] = lbitsColumn;
        if (!lbitsOptColumns.empty())
            node["lbitsOpt"] = NamesToJson(lbitsOptColumns);
        Json::Value columns = pairColumns(icuPairs);
        columns.append(lbitsColumn);
        columns.append(skeySrc);
        AppendNames(columns, lbitsOptColumns);
        node["columns"] = columns;
        if (!ltypeColumn.empty())
            node["ltype"] = ltypeColumn;
        ParseInternal(*icuNode, ".icu", node);
    }
    if (ipMode)
    {
        // Accepts a list of pairs or one bare pair, which is wrapped into a list of one so that
        // the code below handles both alike.
        const std::vector<ColumnPair> ipPairs =
            ipbits.isArray() ? ParseSrcDstArray(ipbits) : std::vector<ColumnPair>{ParseSrcDstJson(ipbits)};
        for (const auto& [source, destination] : ipPairs)
            translatedPairs.emplace_back(source, destination, false);
        Json::Value node(Json::objectValue);
        node["type"] = "IPADDRESS_PLAN_NODE";
        node["bits"] = ColumnSpecsToJson(ipPairs);
        Json::Value columns = pairColumns(ipPairs);
        columns.append(skeySrc);
        node["columns"] = columns;
        ParseInternal(*ipNode, ".ip", node);
    }

    {
        Json::Value node(Json::objectValue);
        node["type"] = "SURROGATE_KEY_PLAN_NODE";
        node["skey"][skeySrc] = skeyDst;
        node["columns"] = withLtype(NamesToJson(d));
        ParseInternal(*surrogateKeyNode, ".sk", node);
    }
    {
        Json::Value node(Json::objectValue);
        node["type"] = "DIFF_PLAN_NODE";
        node["diff"] = Json::Value(Json::objectValue);
        // Each dimension column is compared with the column of the same name, since the distinct
        // node already outputs the mapped columns under their destination names.
        for (const auto& each : d)
            node["diff"][each] = each;
        node["columns"] = withLtype(NamesToJson(d));
        ParseInternal(*diffNode, ".diff", node);
    }

    // Splits the node's own columns into b for the union and e for the left side of the joins.
    // Translated destinations and the lbits columns are left out of both, because the two joins do
    // not produce them. The set also removes duplicates and sorts. For source columns id, name,
    // name2 and bits, with name->name2 translated, lbits column bits and skeyDst id, b is id, name
    // and e is name.
    std::set<std::string> excluded(lbitsOptColumns.begin(), lbitsOptColumns.end());
    for (const auto& pair : translatedPairs)
        excluded.insert(std::get<1>(pair));
    if (!lbitsColumn.empty())
        excluded.insert(lbitsColumn);
    std::vector<std::string> b;
    std::vector<std::string> e;
    for (const auto& each : std::set<std::string>(srcColumnNames.begin(), srcColumnNames.end()))
    {
        if (excluded.count(each) != 0)
            continue;
        b.push_back(each);
        // The joins take skeyDst from their right side, so listing it on the left as well would
        // ask for the same column twice.
        if (each != skeyDst)
            e.push_back(each);
    }
    {
        Json::Value node(Json::objectValue);
        node["type"] = "UNION_PLAN_NODE";
        node["columns"] = NamesToJson(b);
        ParseInternal(*unionNode, ".union", node);
    }
    {
        Json::Value node(Json::objectValue);
        node["type"] = "UNION_PLAN_NODE";
        Json::Value columns = NamesToJson(d);
        // The union of dimension rows carries only the dimension columns and the key, not the
        // other columns of the incoming rows.
        columns.append(skeyDst);
        node["columns"] = columns;
        ParseInternal(*unionDimNode, ".unionDim", node);
    }
    // Both joins get the same definition; they differ only in the right input that ComputeRoots
    // gives them.
    ParseInternal(*oldJoinNode, ".old_join", JoinDefinition(e));
    ParseInternal(*newJoinNode, ".new_join", JoinDefinition(e));
}

// Builds a join that takes e from the incoming rows and only skeyDst from the dimension side.
// Without right columns the names are used as they are. Otherwise each name in e is looked up as a
// destination: with the pair user->name, the entry name becomes the spec user->name, and a name
// without a pair is dropped.
Json::Value CDimensionPlanNode::JoinDefinition(const std::vector<std::string>& e) const
{
    Json::Value node(Json::objectValue);
    node["type"] = "JOIN_PLAN_NODE";
    node["right_columns"] = NamesToJson({skeyDst});
    node["join_clause"]["right_columns"] = NamesToJson(dimColumns);
    if (!m_hasRightColumns)
    {
        node["left_columns"] = NamesToJson(e);
        node["join_clause"]["left_columns"] = NamesToJson(dimColumns);
        return node;
    }
    Json::Value left(Json::arrayValue);
    for (const auto& each : e)
        for (const auto& pair : rightColumnPairs)
            if (pair.second == each)
                left.append(ColumnSpecToJson(pair));
    node["left_columns"] = left;
    node["join_clause"]["left_columns"] = NamesToJson(m_dimSources);
    return node;
}

// Sets the name before parsing, so the inner node carries it while it reads its definition and can
// use it in messages.
void CDimensionPlanNode::ParseInternal(CPlanNode& node, const std::string& suffix, Json::Value definition)
{
    node.name = name + suffix;
    node.parseFromJson(definition);
}

// Runs its body once. A second wiring would add the children again, and the diff node, which
// accepts exactly two, would then have four. The flag is set after the input check, so a call
// rejected there leaves the node unwired.
void CDimensionPlanNode::ComputeRoots()
{
    if (m_wired)
        return;
    // The sub-plan reads both inputs: a node with fewer is a broken plan,
    // reported before any input is read.
    if (children.size() < 2)
        throw std::runtime_error("CDimensionPlanNode::ComputeRoots(): node " + name +
                                 " requires 2 inputs, has " + std::to_string(children.size()));
    m_wired = true;
    // Input 0 is the dimension table and input 1 the incoming rows; each link to them repeats the
    // output number that this node was given for that input.
    const auto input0 = children[0];
    const auto input1 = children[1];
    const std::int32_t output0 = childOutputs[0];
    const std::int32_t output1 = childOutputs[1];

    // Child order is part of the meaning. The diff reads the distinct incoming rows first and the
    // dimension second, so it finds the values that the dimension lacks, and the surrogate key
    // node works on that result. The new join matches incoming rows with those fresh keys, the old
    // join with the existing dimension, and the union brings both sets of rows together.
    newJoinNode->AddChild(input1, output1);
    newJoinNode->AddChild(surrogateKeyNode, -1);
    surrogateKeyNode->AddChild(input0, output0);
    surrogateKeyNode->AddChild(diffNode, -1);
    diffNode->AddChild(distinctNode, -1);
    diffNode->AddChild(input0, output0);
    distinctNode->AddChild(input1, output1);
    oldJoinNode->AddChild(input1, output1);
    oldJoinNode->AddChild(input0, output0);
    unionNode->AddChild(newJoinNode, -1);
    unionNode->AddChild(oldJoinNode, -1);
    unionDimNode->AddChild(surrogateKeyNode, -1);
    unionDimNode->AddChild(input0, output0);
    if (icuMode)
        icuNode->AddChild(surrogateKeyNode, -1);
    if (ipMode)
        ipNode->AddChild(surrogateKeyNode, -1);

    // Goes from the inputs upwards, so that each node comes after the inner nodes it reads: the
    // diff after the distinct, the new join after the surrogate keys, the union after both joins.
    distinctNode->ComputeRoots();
    diffNode->ComputeRoots();
    surrogateKeyNode->ComputeRoots();
    newJoinNode->ComputeRoots();
    oldJoinNode->ComputeRoots();
    unionNode->ComputeRoots();

    for (const auto& each : dimColumns)
    {
        const bool mapped = std::any_of(rightColumnPairs.begin(), rightColumnPairs.end(),
                                        [&](const ColumnPair& pair) { return pair.second == each; });
        // With right columns, only dimension columns that are a mapped destination are looked up
        // in the new join, as its left side is built from those pairs.
        if (!m_hasRightColumns || mapped)
            ComputeRootsForSingleChild(each, *newJoinNode);
    }
    for (const auto& each : dimColumns)
        ComputeRootsForSingleChild(each, *unionNode);
    ComputeRootsForSingleChild(skeySrc, *surrogateKeyNode);
    const std::set<std::string> sources(srcColumnNames.begin(), srcColumnNames.end());
    for (const auto& [columnName, column] : unionNode->columns)
    {
        if (sources.count(columnName) == 0)
            continue;
        const auto own = columns.find(columnName);
        // Fills only columns whose root is still empty, so the roots found above are kept. Union
        // columns that this node does not have are passed over.
        if (own != columns.end() && own->second->root.empty())
            ComputeRootsForSingleChild(columnName, *unionNode);
    }
}

// Has to follow ComputeRoots, because the diff node gets its children there and the key can reach
// the scans only through them.
DimensionKey CDimensionPlanNode::CollectDimensionKey()
{
    const DimensionKey key{skeyDst, dimColumns};
    diffNode->dimensionKeyColumn = key.keyColumn;
    diffNode->dimensionValueColumns = key.valueColumns;
    diffNode->PropagateDimensionKey(key);
    return key;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
