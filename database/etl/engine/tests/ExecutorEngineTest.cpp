/*
 * Feeds JSON plans to CExecutorEngine and compares the failure messages, node ids, build order,
 * operator calls and statistics text that come out. Tests that watch a run replace the built-in
 * operators with recording ones through COperatorFactory; these append a line per call to a vector
 * owned by the test, so one comparison covers both which calls were made and in what order. The
 * operators hold that vector by reference, so it is declared before the engine and outlives it.
 * Malformed plans go through RunFailure, which also checks that no operator was left behind. The
 * statistics test skips Run and hands operators with fixed times straight to CollectStatistics.
 */
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/plan/InsertPlanNode.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/plan/PlanNodeFactory.h"
#include "database/etl/plan/PlanText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ElementsAre;

// Shares its name with the JSON library's namespace. A lookup before "::" ignores functions, so
// Json::Value still resolves to the library type next to it.
Json::Value Json(const std::string& text)
{
    return ParsePlanText(text);
}

/// An operator that records what the engine calls on it and pulls its children.
class CRecordingOperator final : public COperator
{
public:
    // Keeps a reference to the log, not a copy, so the log must outlive the operator.
    CRecordingOperator(const std::shared_ptr<CPlanNode>& node, std::vector<std::string>& log)
        : COperator(node), m_log(log)
    {
    }
    void Init() override
    {
        // GetNext walks children, and nothing else in this class fills them, so this has to run
        // before the first pull.
        TakeChildOperators();
        m_log.push_back("init " + nodeName);
    }
    // Answers with an empty domain and does not ask the children, so the "domain" lines in a log
    // are just the calls that the engine made itself.
    CColumnDomain ComputeDomain(const std::string&) override
    {
        m_log.push_back("domain " + nodeName);
        return {};
    }
    // Logs and pulls on the first call only; later calls return the cached block. A node with two
    // consumers therefore leaves one "next" line, carrying the block id of whichever consumer came
    // first.
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override
    {
        if (!outputBlock)
        {
            // children and childOutputs run in parallel: entry i of childOutputs is the block id
            // to ask of child i, and -1 stands there when the edge named none.
            for (std::size_t i = 0; i < children.size(); ++i)
                children[i]->GetNext(planNode->childOutputs[i]);
            // Written after the children were pulled, so the log reads bottom up: a producer's
            // line stands before that of its consumer.
            m_log.push_back("next " + nodeName + " " + std::to_string(blockId));
            outputBlock = std::make_shared<CBlock>();
        }
        return outputBlock;
    }

private:
    std::vector<std::string>& m_log;
};

// Replaces the creator of each type value from 0 to kPlanNodeTypeCount - 1, so no plan run with
// this factory reaches a built-in operator. The lambdas refer to the caller's log, which must
// outlive the factory and the engine it is moved into.
COperatorFactory RecordingFactory(std::vector<std::string>& log)
{
    COperatorFactory factory;
    for (std::int32_t type = 0; type < kPlanNodeTypeCount; ++type)
        factory.SetCreator(static_cast<PlanNodeType>(type), [&log](const std::shared_ptr<CPlanNode>& node)
                           { return std::make_shared<CRecordingOperator>(node, log); });
    return factory;
}

// Gives the message of the exception that parsing threw, or an empty string when the plan was
// accepted. As the expected messages are not empty, an accepted plan shows up as a mismatch in the
// caller.
std::string RunFailure(const std::string& plan)
{
    CExecutorEngine engine;
    try
    {
        engine.parseFromJson(Json(plan));
    }
    catch (const std::exception& error)
    {
        EXPECT_TRUE(engine.operators.empty());
        return error.what();
    }
    return {};
}

// The smallest definition used for a PRINT node: "columns" has to be there even when empty, as the
// case without it fails with "parseFromJson() 02".
const std::string kPrint = R"({"type":"PRINT_PLAN_NODE","columns":[]})";

TEST(ExecutorEngineTest, MalformedDocumentsFailBeforeAnyOperatorExists)
{
    // A fragment without the outer braces, so that each case can add its own "edges" section and
    // close the object.
    const std::string twoNodes = R"("nodes":{"a":)" + kPrint + R"(,"b":)" + kPrint + "}";
    // Each plan breaks one rule, except the edge from "y" to "x": there both names are unknown and
    // the message names "y", so the source of an edge is looked up before its target. A type that
    // is the name of another node, as in "type":"a", fails with a different message than a type
    // that nothing knows. A self edge counts as a cycle.
    const struct
    {
        std::string plan;
        std::string message;
    } cases[] = {
        {"[]", "CExecutorEngine:: parseFromJson(): plan is not object."},
        {R"({"edges":[]})", "CExecutorEngine::parseFromJson(): Missing 'nodes' section in plan."},
        {R"({"nodes":{}})", "CExecutorEngine::parseFromJson(): Missing 'edges' section in plan."},
        {R"({"nodes":[],"edges":[]})", "CExecutorEngine::parseFromJson(): Section 'nodes' is not object."},
        {R"({"nodes":{},"edges":[]})", "CExecutorEngine::parseFromJson(): Section 'nodes' is empty."},
        {R"({"nodes":{"a":{"type":"NO_SUCH_NODE"}},"edges":[]})", "PlanNodeTypeFromString"},
        {R"({"nodes":{"a":)" + kPrint + R"(,"b":{"type":"a","columns":[]}},"edges":[]})",
         "CExecutorEngine::parseFromJson() 06"},
        {R"({"nodes":{"a":{"type":"PRINT_PLAN_NODE"}},"edges":[]})",
         "Node 'PRINT_PLAN_NODE' CPrintPlanNode::parseFromJson() 02"},
        {R"({"nodes":{"a":{"type":"PRINT_PLAN_NODE","columns":[],"order":"10"}},"edges":[]})",
         "Node '' CPlanNode::ParseOrder: order is not integer"},
        {R"({"nodes":{"a":{"type":"PRINT_PLAN_NODE","columns":[],"blockid":1.5}},"edges":[]})",
         "Node '' CPlanNode::ParseBlockid: blockid is not integer"},
        // An unconnected node is still parsed.
        {R"({"nodes":{"a":)" + kPrint + R"(,"b":)" + kPrint +
             R"(,"c":{"type":"SCAN_PLAN_NODE","columns":[]}},"edges":[["a","b"]]})",
         "Node 'SCAN_PLAN_NODE' CPlanNode::JsonRequired() field 'table' is required."},
        {"{" + twoNodes + R"(,"edges":{}})",
         "CPrintPlanNode::parseFromJson(): Section 'edges' is not array."},
        {"{" + twoNodes + R"(,"edges":[]})", "CPrintPlanNode::parseFromJson(): Section 'edges' is empty."},
        {"{" + twoNodes + R"(,"edges":[["a"]]})", "edges size() < 2"},
        {"{" + twoNodes + R"(,"edges":[["a","b",1,2]]})", "too many arguments in edges [a -> b]"},
        {"{" + twoNodes + R"(,"edges":[["a","x"]]})",
         "CPrintPlanNode::parseFromJson() cannot find nodeName: x"},
        {"{" + twoNodes + R"(,"edges":[["y","x"]]})",
         "CPrintPlanNode::parseFromJson() cannot find nodeName: y"},
        {"{" + twoNodes + R"(,"edges":[["a","b",1.5]]})", "argument in edges [a -> b] is not integer"},
        {"{" + twoNodes + R"(,"edges":[["a","b","1"]]})", "argument in edges [a -> b] is not integer"},
        {"{" + twoNodes + R"(,"edges":[["a","b"],["b","a"]]})", "The graph must be a DAG."},
        {"{" + twoNodes + R"(,"edges":[["a","b"],["a","a"]]})", "The graph must be a DAG."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.plan);
        EXPECT_EQ(RunFailure(c.plan), c.message);
    }

    CExecutorEngine engine;
    // RunFailure compares only the text, so the exception type of a cycle is checked apart.
    EXPECT_THROW(engine.parseFromJson(Json("{" + twoNodes + R"(,"edges":[["a","b"],["b","a"]]})")),
                 std::invalid_argument);
    // The counterpart of the refused 1.5 and "1": a number written as 1.0 has an integral value
    // and is accepted as block id 1. Ids start at 100 in name order, so "a" is 100 and the
    // consumer "b" is 101.
    CExecutorEngine accepted;
    accepted.parseFromJson(Json("{" + twoNodes + R"(,"edges":[["a","b",1.0]]})"));
    EXPECT_THAT(accepted.nodesById.at(101)->childOutputs, ElementsAre(1));
}

// scan1 and dim0_0 each feed two consumers, and the two insert nodes feed none, which makes them
// the roots. Only the edge into insertDim0_0 has a third element, the block id that the consumer
// asks for.
const char* kSixEdges = R"({"nodes":{
    "scan1":{"type":"SCAN_PROTO_PLAN_NODE","table":"tbl_log_x","columns":["csn","ProcessName"]},
    "scan_dim0":{"type":"SCAN_PLAN_NODE","table":"tbld_processname","columns":["ProcessName","skey"],
        "sql":"SELECT ProcessName,skey from tbld_processname where 1=1 $1",
        "usage_parameters":[{"fnName":"DIM_FILTER_FRAGMENT_FN","name":"$1","parameters":["skey"]}]},
    "dim0_0":{"type":"DIMENSION_PLAN_NODE","columns":["csn","ProcessName","skey"],"dim":["ProcessName"],
        "skey":{"src_column":"skey","dst_column":"skey"}},
    "join_fact":{"type":"JOIN_PLAN_NODE","left_columns":["csn","ProcessName"],
        "right_columns":[{"src_column":"skey","dst_column":"ProcessName_skey"}],
        "join_clause":{"left_columns":["csn"],"right_columns":["csn"]}},
    "insertDim0_0":{"type":"INSERT_PLAN_NODE","tname":"tbld_processname","columns":["ProcessName","skey"]},
    "insertFact":{"type":"INSERT_PLAN_NODE","order":10,"tname":"tblf_x","columns":["csn","ProcessName_skey"]}},
  "edges":[["scan1","join_fact"],["scan_dim0","dim0_0"],["scan1","dim0_0"],["dim0_0","join_fact"],
           ["dim0_0","insertDim0_0",1],["join_fact","insertFact"]]})";

TEST(ExecutorEngineTest, SixEdgesGiveTheirBuildOrderIdsAndRootOrder)
{
    std::vector<std::string> log;
    CExecutorEngine engine(RecordingFactory(log));
    engine.Run(Json(kSixEdges));

    // Ids follow the sorted names, not the order in the document. "scan1" comes before "scan_dim0"
    // because the character 1 sorts before the underscore.
    EXPECT_EQ(engine.nodeIdsByName, (std::map<std::string, std::int32_t>{{"dim0_0", 100},
                                                                         {"insertDim0_0", 101},
                                                                         {"insertFact", 102},
                                                                         {"join_fact", 103},
                                                                         {"scan1", 104},
                                                                         {"scan_dim0", 105}}));
    // Producers come before their consumers: scan_dim0 (105) and scan1 (104) precede dim0_0 (100),
    // which precedes insertDim0_0 (101) and join_fact (103), and insertFact (102) follows the
    // join.
    EXPECT_THAT(engine.buildOrder, ElementsAre(105, 104, 100, 101, 103, 102));
    // The number of edges leaving each node; a count of 0 marks a root.
    EXPECT_EQ(engine.consumerCounts, (std::map<std::int32_t, std::size_t>{
                                         {100, 2}, {101, 0}, {102, 0}, {103, 1}, {104, 2}, {105, 1}}));
    EXPECT_THAT(engine.nodesById.at(101)->childOutputs, ElementsAre(1));
    EXPECT_THAT(engine.nodesById.at(103)->childOutputs, ElementsAre(-1, -1));
    // Init runs in build order, then both roots are asked for their domain, and only then is
    // anything pulled. insertFact goes first because of its order 10. Its pull reaches scan1
    // through the join, then scan_dim0 and dim0_0. When insertDim0_0 pulls dim0_0 with block id 1,
    // the block is already cached, so no second dim0_0 line appears.
    EXPECT_EQ(log, (std::vector<std::string>{"init scan_dim0", "init scan1", "init dim0_0",
                                             "init insertDim0_0", "init join_fact", "init insertFact",
                                             "domain insertFact", "domain insertDim0_0", "next scan1 -1",
                                             "next scan_dim0 -1", "next dim0_0 -1", "next join_fact -1",
                                             "next insertFact -1", "next insertDim0_0 -1"}));
    // The insert nodes keep the dimension key that their inputs agree on.
    const auto insertFact = std::static_pointer_cast<CInsertPlanNode>(engine.nodesById.at(102));
    // Neither name stands in insertFact's own column list. They match the "skey" and "dim" entries
    // of dim0_0, which reaches insertFact through the join.
    EXPECT_EQ(insertFact->dimensionKeyColumn, "skey");
    EXPECT_THAT(insertFact->dimensionValueColumns, ElementsAre("ProcessName"));
    // All six nodes are listed although the slowest-node part holds five: the sixth, insertFact,
    // is kept as an insert node. With equal times the build order remains.
    EXPECT_EQ(engine.GetStatisticsText(),
              R"(Total: 0ms. "scan_dim0": (0ms, 0), "scan1": (0ms, 0), )"
              R"("dim0_0": (0ms, 0), "insertDim0_0": (0ms, 0), "join_fact": (0ms, 0), )"
              R"("insertFact": (0ms, 0), )");
}

// A plan with a single node may have an empty "edges" array, while two nodes with an empty one are
// refused. The node has no edge, so it is dropped and the run ends without operators or
// statistics.
TEST(ExecutorEngineTest, AnUnconnectedNodeRunsNothing)
{
    CExecutorEngine engine;
    engine.Run(Json(R"({"nodes":{"print0":)" + kPrint + R"(},"edges":[]})"));
    EXPECT_TRUE(engine.operators.empty());
    EXPECT_TRUE(engine.nodesById.empty());
    EXPECT_EQ(engine.GetStatisticsText(), "Total: 0ms. ");
    EXPECT_EQ(engine.GetSqlText(), "");
}

TEST(ExecutorEngineTest, OperatorsWithoutAClassFailInTheFactory)
{
    COperatorFactory factory;
    // An empty creator makes the type fail like an unknown one. The plan itself is valid, so the
    // failure comes from creating the operator and not from parsing.
    factory.SetCreator(PlanNodeType::SCAN_PLAN_NODE, nullptr);
    CExecutorEngine engine(std::move(factory));
    EXPECT_THAT(
        [&]
        {
            engine.Run(Json(R"({"nodes":{"a":{"type":"SCAN_PLAN_NODE","table":"t","columns":[]},"b":)" +
                            kPrint + R"(},"edges":[["a","b"]]})"));
        },
        testing::ThrowsMessage<std::runtime_error>("COperatorFactory::create(): unknown type"));
    // A run that fails while its operators are created leaves no time and no statistics behind.
    EXPECT_EQ(engine.execMs, 0u);
    EXPECT_TRUE(engine.statistics.empty());
}

TEST(ExecutorEngineTest, StatisticsKeepTheFiveSlowestThenScansAndInserts)
{
    CExecutorEngine engine;
    // Listed slowest first, as CollectStatistics is given them. The five slowest are "a" to "e";
    // of the other three, "join" belongs to no kept type and drops out, while "scan" and "insert"
    // stay. "e" is a scan among the first five and must not appear twice.
    const struct
    {
        const char* name;
        const char* definition;
        std::uint64_t ms;
    } nodes[] = {
        {"a", R"({"type":"PRINT_PLAN_NODE","columns":[]})", 70},
        {"b", R"({"type":"PRINT_PLAN_NODE","columns":[]})", 60},
        {"c", R"({"type":"PRINT_PLAN_NODE","columns":[]})", 50},
        {"d", R"({"type":"PRINT_PLAN_NODE","columns":[]})", 40},
        {"e", R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[]})", 30},
        {"join",
         R"({"type":"JOIN_PLAN_NODE","left_columns":[],"right_columns":[],"join_clause":{"left_columns":[],"right_columns":[]}})",
         20},
        {"scan", R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[]})", 10},
        {"insert", R"({"type":"INSERT_PLAN_NODE","columns":[]})", 5},
    };
    std::vector<std::shared_ptr<COperator>> sorted;
    for (const auto& n : nodes)
    {
        const Json::Value definition = Json(n.definition);
        // Despite its name this returns a new plan node, which is then named and parsed by hand
        // because no engine does it here.
        auto node = PlanNodeTypeFromString(definition["type"].asString());
        node->name = n.name;
        node->parseFromJson(definition);
        auto op = std::make_shared<COperator>(node);
        op->elapsedMs = n.ms;
        // The two counts differ so that the checks below can tell which one was reported.
        op->rowCount = 3;
        op->writtenRowCount = 9;
        op->sqlText = std::string("SELECT ") + n.name;
        sorted.push_back(op);
    }
    engine.CollectStatistics(sorted);
    std::vector<std::string> names;
    for (const auto& entry : engine.statistics)
        names.push_back(entry.name);
    EXPECT_THAT(names, ElementsAre("a", "b", "c", "d", "e", "scan", "insert"));
    // An insert node reports the rows written (9), the scan at index 5 the rows read (3).
    EXPECT_EQ(engine.statistics.back().count, 9u);
    EXPECT_EQ(engine.statistics[5].count, 3u);
    // Each operator was given an SQL text, but only those of the two scan nodes are listed.
    EXPECT_EQ(engine.GetSqlText(), R"("e": (sql:SELECT e),  "scan": (sql:SELECT scan),  )");
    // The total covers the kept entries: 70 + 60 + 50 + 40 + 30 + 10 + 5 = 265, without the 20 of
    // "join".
    EXPECT_EQ(engine.GetStatisticsText().substr(0, 17), "Total: 265ms. \"a\"");
}

TEST(ExecutorEngineTest, RootsRunByOrderLargestFirst)
{
    std::vector<std::string> log;
    CExecutorEngine engine(RecordingFactory(log));
    // Four roots share the producer "s". Their orders 10, none, 20 and 15 agree neither with the
    // name order nor with its reverse, so the result can only come from sorting by order.
    engine.Run(Json(R"({"nodes":{"s":)" + kPrint + R"(,
        "r1":{"type":"PRINT_PLAN_NODE","columns":[],"order":10},"r2":{"type":"PRINT_PLAN_NODE","columns":[]},
        "r3":{"type":"PRINT_PLAN_NODE","columns":[],"order":20},"r4":{"type":"PRINT_PLAN_NODE","columns":[],"order":15}},
        "edges":[["s","r1"],["s","r2"],["s","r3"],["s","r4"]]})"));
    std::vector<std::string> domains;
    for (const auto& entry : log)
        if (entry.rfind("domain ", 0) == 0)
            domains.push_back(entry);
    // Orders 20, 15 and 10 come first, and r2, which has none, comes last.
    EXPECT_THAT(domains, ElementsAre("domain r3", "domain r4", "domain r1", "domain r2"));
}

// The whole plan of one log type, as the plan registry holds it.
const char* kThreatsMutePlan =
    R"({"edges":[["scan1","insertFact"]],"nodes":{"insertFact":{"columns":["LogId_Product","LogId_Sequence_number","LogId_SourceUuid","Muted","Occurred","Severity","SourceUuid","SourceUuid_id","csn","sequence_no"],"order":10,"tname":"tblf_threatsmute_event","type":"INSERT_PLAN_NODE"},"print0":{"columns":[],"type":"PRINT_PLAN_NODE"},"print1":{"columns":[],"type":"PRINT_PLAN_NODE"},"print2":{"columns":[],"type":"PRINT_PLAN_NODE"},"scan1":{"columns":["csn","sequence_no","SourceUuid","SourceUuid_id","Occurred","Severity","LogId_Sequence_number","LogId_SourceUuid","LogId_Product","Muted"],"table":"tbl_log_threatsmute_event","type":"SCAN_PROTO_PLAN_NODE"}}})";

TEST(ExecutorEngineTest, ARegisteredPlanParsesAndRuns)
{
    std::vector<std::string> log;
    CExecutorEngine engine(RecordingFactory(log));
    engine.Run(Json(kThreatsMutePlan));
    // The three print nodes have no edge and are dropped, but only after ids were given out: they
    // used up 101 to 103, so scan1 keeps 104.
    EXPECT_EQ(engine.nodeIdsByName,
              (std::map<std::string, std::int32_t>{{"insertFact", 100}, {"scan1", 104}}));
    EXPECT_THAT(engine.buildOrder, ElementsAre(104, 100));
    const auto insert = std::static_pointer_cast<CInsertPlanNode>(engine.nodesById.at(100));
    EXPECT_EQ(insert->tname, "tblf_threatsmute_event");
    EXPECT_EQ(insert->columnPairs.size(), 10u);
    EXPECT_EQ(insert->order, 10);
    EXPECT_THAT(log, ElementsAre("init scan1", "init insertFact", "domain insertFact", "next scan1 -1",
                                 "next insertFact -1"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
