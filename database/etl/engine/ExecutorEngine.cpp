/*
 * Turns a JSON plan into a graph of plan nodes and pulls data through the operators built from it.
 * Parsing links each consumer to its producers as children and keeps the opposite direction,
 * producer to consumer, in the graph that gives the build order. Operators are created in that
 * order, then initialised, and execution starts at the nodes without consumers. The phases hand
 * over through members such as buildOrder, nodesById and consumerCounts, which are appended to and
 * not cleared, so the phases must run in sequence and once per engine.
 */
#include "database/etl/engine/ExecutorEngine.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "database/etl/plan/Operator.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/plan/PlanNodeFactory.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

const std::string kEngine = "CExecutorEngine::parseFromJson(): ";

std::uint64_t MillisecondsSince(std::int64_t start)
{
    return static_cast<std::uint64_t>(WallMillisecondsSince(start));
}

}  // namespace

CExecutorEngine::CExecutorEngine(COperatorFactory factory) : m_factory(std::move(factory)) {}

// Hands the engine to the operator before anyone can call Init on it. The result is not added to
// operators here; CreateOperators does that for the plan's own nodes.
std::shared_ptr<COperator> CExecutorEngine::CreateOperator(const std::shared_ptr<CPlanNode>& node)
{
    auto created = m_factory.create(node);
    created->SetEngine(this);
    return created;
}

void CExecutorEngine::Run(const Json::Value& plan)
{
    // Each phase gets a fresh start time. If a phase throws, its duration and those of the later
    // phases keep their initial 0.
    std::int64_t start = WallNanosecondsNow();
    parseFromJson(plan);
    parsingMs = MillisecondsSince(start);

    start = WallNanosecondsNow();
    CreateOperators();
    initMs = MillisecondsSince(start);

    start = WallNanosecondsNow();
    Execute();
    execMs = MillisecondsSince(start);

    // Sorts a copy, slowest first, so that operators itself stays in build order. An operator
    // without a measured time counts as 0 ms, and equal times keep their build order.
    // CollectStatistics depends on this ranking because it selects by position.
    std::vector<std::shared_ptr<COperator>> sorted = operators;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b)
                     { return a->elapsedMs.value_or(0) > b->elapsedMs.value_or(0); });
    CollectStatistics(sorted);
}

// Returns the node's index in m_graph, appending a vertex on first sight. Numbers therefore follow
// the first mention in the edges: for A to B and then A to C, A is 0, B is 1 and C is 2.
std::size_t CExecutorEngine::VertexOf(const std::shared_ptr<CPlanNode>& node,
                                      std::map<CPlanNode*, std::size_t>& vertices)
{
    const auto found = vertices.find(node.get());
    if (found != vertices.end())
        return found->second;
    vertices[node.get()] = m_graph.size();
    m_graph.push_back({node, {}});
    return m_graph.size() - 1;
}

// Validates and reads the nodes first, then the edges, because an edge may name any node of the
// plan. It throws on the first violation and leaves behind what it had filled by then.
void CExecutorEngine::parseFromJson(const Json::Value& plan)
{
    if (!plan.isObject())
        throw std::runtime_error("CExecutorEngine:: parseFromJson(): plan is not object.");
    if (!plan.isMember("nodes"))
        throw std::runtime_error(kEngine + "Missing 'nodes' section in plan.");
    if (!plan.isMember("edges"))
        throw std::runtime_error(kEngine + "Missing 'edges' section in plan.");
    const Json::Value& nodes = plan["nodes"];
    if (!nodes.isObject())
        throw std::runtime_error(kEngine + "Section 'nodes' is not object.");
    if (nodes.empty())
        throw std::runtime_error(kEngine + "Section 'nodes' is empty.");

    std::map<std::string, std::shared_ptr<CPlanNode>> parsed;
    // Ids start at 100 and rise in the order of getMemberNames, which JsonCpp yields sorted by
    // name, not in document order. They later break ties between final nodes in Execute.
    std::int32_t nextId = 100;
    for (const std::string& nodeName : nodes.getMemberNames())
    {
        const Json::Value& definition = nodes[nodeName];
        const std::string typeText = definition.get("type", "").asString();
        if (parsed.count(typeText) != 0)
            throw std::runtime_error("CExecutorEngine::parseFromJson() 06");
        auto node = PlanNodeTypeFromString(typeText);
        node->id = nextId++;
        node->name = nodeName;
        // Set before the node parses its definition, so the caller must have assigned tableManager
        // before the plan is read.
        node->context = tableManager;
        parsed[nodeName] = node;
        node->parseFromJson(definition);
    }

    const Json::Value& edges = plan["edges"];
    if (!edges.isArray())
        throw std::runtime_error("CPrintPlanNode::parseFromJson(): Section 'edges' is not array.");
    if (edges.empty() && nodes.size() > 1)
        throw std::runtime_error("CPrintPlanNode::parseFromJson(): Section 'edges' is empty.");

    std::map<CPlanNode*, std::size_t> vertices;
    std::set<std::string> connected;
    // An edge is [producer, consumer] or [producer, consumer, output], where output must be an
    // integer.
    for (const Json::Value& edge : edges)
    {
        if (!edge.isArray() || edge.size() < 2)
            throw std::runtime_error("edges size() < 2");
        const std::string producerName = edge[0].asString();
        const std::string consumerName = edge[1].asString();
        const std::string arrow = "[" + producerName + " -> " + consumerName + "]";
        if (edge.size() > 3)
            throw std::runtime_error("too many arguments in edges " + arrow);
        std::shared_ptr<CPlanNode> ends[2];
        for (int i = 0; i < 2; ++i)
        {
            const std::string& endName = i == 0 ? producerName : consumerName;
            const auto found = parsed.find(endName);
            if (found == parsed.end())
                throw std::runtime_error("CPrintPlanNode::parseFromJson() cannot find nodeName: " + endName);
            ends[i] = found->second;
        }
        connected.insert(producerName);
        connected.insert(consumerName);
        // Stays -1 when the edge names no output.
        std::int32_t output = -1;
        if (edge.size() == 3)
        {
            if (!edge[2].isInt())
                throw std::runtime_error("argument in edges " + arrow + " is not integer");
            output = edge[2].asInt();
        }
        // The two structures point in opposite directions: the consumer gets the producer as a
        // child to pull from, while the graph records the consumer as the producer's successor.
        ends[1]->AddChild(ends[0], output);
        const std::size_t from = VertexOf(ends[0], vertices);
        const std::size_t to = VertexOf(ends[1], vertices);
        m_graph[from].successors.push_back(to);
    }

    // Nodes that no edge names were parsed and validated, but they get no id entry, no vertex and
    // therefore no operator.
    for (const auto& [nodeName, node] : parsed)
    {
        if (connected.count(nodeName) == 0)
            continue;
        nodesById[node->id] = node;
        nodeIdsByName[nodeName] = node->id;
    }
    TopologicalSort();
    // Counts outgoing edges, so a producer feeding two consumers gets 2. A count of 0 marks a
    // final node, which CreateOperators and Execute look for.
    for (const Vertex& vertex : m_graph)
        consumerCounts[vertex.node->id] = vertex.successors.size();
}

// Fills buildOrder so that producers come before their consumers. With the edges A to B and A to
// C, the vertices finish as B, C, A, and the reversed list is A, C, B. An explicit path replaces
// recursion, so long plans do not deepen the call stack.
void CExecutorEngine::TopologicalSort()
{
    enum class Color
    {
        White,
        Gray,
        Black
    };
    std::vector<Color> colors(m_graph.size(), Color::White);
    std::vector<std::size_t> finished;
    // Depth first from every unvisited vertex in ascending number, following
    // successors in edge order; reaching a vertex on the current path is a cycle.
    for (std::size_t start = 0; start < m_graph.size(); ++start)
    {
        if (colors[start] != Color::White)
            continue;
        // Each path entry holds a vertex and the index of the successor to try next, which lets
        // the walk resume where it left off.
        std::vector<std::pair<std::size_t, std::size_t>> path{{start, 0}};
        colors[start] = Color::Gray;
        while (!path.empty())
        {
            auto& [vertex, next] = path.back();
            if (next == m_graph[vertex].successors.size())
            {
                // The vertex is recorded before pop_back, since the name refers into the entry
                // being removed.
                colors[vertex] = Color::Black;
                finished.push_back(vertex);
                path.pop_back();
                continue;
            }
            // The index advances before emplace_back below, which may reallocate the path and
            // invalidate both references.
            const std::size_t successor = m_graph[vertex].successors[next++];
            // Gray means the vertex is still on the path. An edge from a node to itself ends here
            // too.
            if (colors[successor] == Color::Gray)
                throw std::invalid_argument("The graph must be a DAG.");
            if (colors[successor] == Color::White)
            {
                colors[successor] = Color::Gray;
                path.emplace_back(successor, 0);
            }
        }
    }
    for (auto it = finished.rbegin(); it != finished.rend(); ++it)
        buildOrder.push_back(m_graph[*it].node->id);
}

void CExecutorEngine::CreateOperators()
{
    for (const std::int32_t id : buildOrder)
    {
        const auto& node = nodesById.at(id);
        auto created = CreateOperator(node);
        // The node's reference has to be locked before use, so it does not keep the operator
        // alive; the operators vector does.
        node->operatorRef = created;
        operators.push_back(created);
    }
    // Starts only when every connected node has its operator, and runs producers before consumers.
    for (const auto& each : operators)
        each->Init();
    for (const auto& [id, count] : consumerCounts)
        if (count == 0)
            nodesById.at(id)->CollectDimensionKey();
}

// Final nodes run by descending order value, and equal values keep ascending id because
// consumerCounts is sorted by id. With order values 1, 5 and 1 for ids 100, 101 and 102, the
// sequence is 101, 100, 102.
void CExecutorEngine::Execute()
{
    std::vector<std::shared_ptr<CPlanNode>> roots;
    for (const auto& [id, count] : consumerCounts)
        if (count == 0)
            roots.push_back(nodesById.at(id));
    std::stable_sort(roots.begin(), roots.end(),
                     [](const auto& a, const auto& b) { return a->order > b->order; });
    // All final operators compute their domain before the first one is pulled, hence two loops
    // instead of one.
    for (const auto& root : roots)
        root->operatorRef.lock()->ComputeDomain("");
    for (const auto& root : roots)
        root->operatorRef.lock()->GetNext(-1);
}

// Expects the operators ranked slowest first. The first five are reported whatever their type;
// after that only scans and inserts are.
void CExecutorEngine::CollectStatistics(const std::vector<std::shared_ptr<COperator>>& sortedOperators)
{
    for (std::size_t position = 1; position <= sortedOperators.size(); ++position)
    {
        const COperator& op = *sortedOperators[position - 1];
        const bool scan =
            op.nodeType == PlanNodeType::SCAN_PLAN_NODE || op.nodeType == PlanNodeType::SCAN_PROTO_PLAN_NODE;
        const bool insert = op.nodeType == PlanNodeType::INSERT_PLAN_NODE;
        if (position > 5 && !scan && !insert)
            continue;
        // An insert ranked third reports rowCount, but one ranked sixth reports writtenRowCount. A
        // missing count becomes 0.
        const auto& count = position > 5 && insert ? op.writtenRowCount : op.rowCount;
        statistics.push_back({op.nodeName, op.elapsedMs.value_or(0), count.value_or(0)});
        if (scan && !op.sqlText.empty())
            sqlTexts.push_back({op.nodeName, op.sqlText});
    }
}

// The total sums the reported entries only, so it can be lower than the time of all operators.
// Entries of 7 ms and 3 ms give "Total: 10ms. ", and the last entry keeps its trailing comma and
// space.
std::string CExecutorEngine::GetStatisticsText() const
{
    std::uint64_t total = 0;
    std::string entries;
    for (const Statistic& entry : statistics)
    {
        total += entry.elapsedMs;
        entries += "\"" + entry.name + "\": (" + std::to_string(entry.elapsedMs) + "ms, " +
                   std::to_string(entry.count) + "), ";
    }
    return "Total: " + std::to_string(total) + "ms. " + entries;
}

std::string CExecutorEngine::GetSqlText() const
{
    std::string text;
    for (const SqlEntry& entry : sqlTexts)
        text += "\"" + entry.name + "\": (sql:" + entry.sql + "),  ";
    return text;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
