/*
 * Parses valid plan-node definitions and checks what lands in the nodes' fields, then links nodes
 * as children and checks the root to which an output column is traced. ParseNode and ParseNodeAs
 * build a node from JSON text, AddChild links an input, and ComputeRoots fills the roots. The
 * order matters: a node takes a column's root from its child, so the scans at the bottom compute
 * theirs before the node above them does. Wrong child counts and absent source columns are checked
 * through the thrown texts.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/plan/AggregationPlanNode.h"
#include "database/etl/plan/DiffPlanNode.h"
#include "database/etl/plan/DimensionPlanNode.h"
#include "database/etl/plan/DistinctPlanNode.h"
#include "database/etl/plan/ForeachPlanNode.h"
#include "database/etl/plan/ICUPlanNode.h"
#include "database/etl/plan/IPAddressPlanNode.h"
#include "database/etl/plan/InsertPlanNode.h"
#include "database/etl/plan/JoinPlanNode.h"
#include "database/etl/plan/MWJoinPlanNode.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/plan/SqlExecPlanNode.h"
#include "database/etl/plan/SurrogateKeyPlanNode.h"
#include "database/etl/plan/UnionPlanNode.h"
#include "database/etl/plan/UpdatePlanNode.h"
#include "database/etl/plan/tests/PlanJson.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ElementsAre;
using testing::Pair;
using Testing::ParseNode;
using Testing::ParseNodeAs;
using testing::ThrowsMessage;
using Names = std::vector<std::string>;
using Pairs = std::vector<ColumnPair>;

// Flattens a node to output names and roots, sorted by name, so a test can compare the whole set
// at once and an unexpected extra column also fails. Call it after ComputeRoots, which sets the
// roots.
std::map<std::string, std::string> Roots(const CPlanNode& node)
{
    std::map<std::string, std::string> roots;
    for (const auto& [name, column] : node.columns)
        roots[name] = column->root;
    return roots;
}

TEST(NodeParseTest, CommonKeysAndUsageParameters)
{
    // An "order" of 10.0 has no fraction and counts as the integer 10, unlike the 10.5 rejected in
    // NodeGrammarTest. A null "blockid" gives -1, the value an absent "order" has too.
    auto node = ParseNode(R"({"type":"PRINT_PLAN_NODE","columns":[],"order":10.0,"blockid":null,
        "usage_parameters":[{"name":"$1","fnName":"A","parameters":[]},
                            {"name":"$1","fnName":"WHERE_FRAGMENT_FN","parameters":[{},{"node":"agg","column":"c"}]}]})");
    EXPECT_EQ(node->order, 10);
    EXPECT_EQ(node->blockid, -1);
    // Both entries are named "$1", so the later one replaces the earlier: one entry remains, with
    // the second function. The empty object among its parameters adds no pair.
    ASSERT_EQ(node->usageParameters.size(), 1u);
    const UsageParameter& parameter = node->usageParameters.at("$1");
    EXPECT_EQ(parameter.fnName, "WHERE_FRAGMENT_FN");
    EXPECT_THAT(parameter.nodeColumns, ElementsAre(Pair("agg", "c")));
    EXPECT_EQ(ParseNode(R"({"type":"PRINT_PLAN_NODE","columns":[],"usage_parameters":[]})")->order, -1);
}

TEST(NodeParseTest, ColumnSpecificationsAndSingleChildRoots)
{
    // A plain "Severity" is source and output at once; an absent "dst_column" repeats the source,
    // and a null one gives an empty output name. plainColumnNames holds the names given as plain
    // text, so "Id", though equal to its source, is not in it.
    auto node = ParseNode(
        R"({"type":"DISTINCT_PLAN_NODE","columns":["Severity",{"src_column":"Account","dst_column":"UserName"},
           {"src_column":"Id"},{"src_column":"x","dst_column":null}]})");
    EXPECT_EQ(node->srcColumnNames, (Names{"Severity", "Account", "Id", "x"}));
    EXPECT_EQ(node->dstColumnNames, (Names{"Severity", "UserName", "Id", ""}));
    EXPECT_EQ(node->plainColumnNames, (std::set<std::string>{"Severity"}));
    EXPECT_EQ(node->GetSrcOfColumnName("UserName"), "Account");
    // Without children a column's root is its own source, so UserName leads to Account.
    node->ComputeRoots();
    EXPECT_EQ(node->GetRootOfColumnName("UserName"), "Account");

    auto child = ParseNode(
        R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[{"src_column":"UserName","dst_column":"Account"},"Severity"]})",
        "scan");
    auto upper = ParseNode(
        R"({"type":"DISTINCT_PLAN_NODE","columns":[{"src_column":"Account","dst_column":"A"},"Id"]})", "up");
    upper->AddChild(child, -1);
    // The child goes first: its Account has the root UserName, which the upper node then takes
    // over for A.
    child->ComputeRoots();
    EXPECT_THAT([&] { upper->ComputeRoots(); },
                ThrowsMessage<std::runtime_error>(
                    "CPlanNode::ComputeRootsForSingleChild(): cannot find 'src' column for "
                    "'dst' colum 'Id' on child: scan. Node: up"));
    // The failure on Id leaves A resolved through the child's Account. This rests on A being
    // handled before Id.
    EXPECT_EQ(upper->GetRootOfColumnName("A"), "UserName");
    EXPECT_THAT([&] { upper->GetRootOfColumnName("B"); },
                ThrowsMessage<std::runtime_error>(
                    "CPlanNode::GetRootOfColumnName(): cannot find column 'B' in node up"));
    std::string root;
    EXPECT_FALSE(TryGetRootOfColumnName(*upper, "B", root));
    EXPECT_TRUE(HasColumnWithRoot(*upper, "UserName", root));

    // Equal source and output names shrink to plain text and differing ones become an object, so
    // the result is again a form that a "columns" array accepts.
    EXPECT_EQ(ColumnSpecToJson({"csn", "csn"}), Json::Value("csn"));
    EXPECT_EQ(ColumnSpecToJson({"csn", "reference_csn"}),
              Testing::ParseJson(R"({"src_column":"csn","dst_column":"reference_csn"})"));
}

TEST(NodeParseTest, ScanColumnFormsAndRootsOfBothScans)
{
    // Both scans get the same four column forms, so differences in their results come from the
    // node type and the other keys. A one-member object maps a name to its dictionary, "name" with
    // "type" fills columnTypes, and the last form has a source, an output and a "dict".
    const std::string columns =
        R"("columns":["csn",{"Account":"string"},{"name":"Data","type":"blob"},{"src_column":"UserName","dst_column":"Login","dict":"UNORDERED"}])";
    auto scan = ParseNodeAs<CScanPlanNode>(R"({"type":"SCAN_PLAN_NODE","table":"t",)" + columns +
                                           R"(,"duplicate":{"keys":["skey"],"values":["v"],"other":1},
        "usage_parameters":[{"fnName":"DIM_FILTER_FRAGMENT_FN","name":"$1","parameters":["skey"]}]})");
    // For the renamed column the source list holds the output name Login; UserName shows up again
    // as its root in this scan, while the proto scan below traces Login to itself.
    EXPECT_EQ(scan->srcColumnNames, (Names{"csn", "Account", "Data", "Login"}));
    EXPECT_EQ(scan->dstColumnNames, (Names{"csn"}));
    EXPECT_EQ(scan->columnDictionaries,
              (std::map<std::string, std::string>{{"Account", "string"}, {"Login", "UNORDERED"}}));
    EXPECT_EQ(scan->columnTypes, (std::map<std::string, std::string>{{"Data", "blob"}}));
    EXPECT_TRUE(scan->sql.empty() && scan->sqlJoin.empty());
    EXPECT_EQ(scan->duplicateKeys, (Names{"skey"}));
    // The flag depends on the exact function name: DIM_FILTER_FRAGMENT_FN sets it,
    // DIM_FILTER_FRAGMENT_FN_X below does not.
    EXPECT_TRUE(scan->hasDimensionFilter);
    scan->ComputeRoots();
    EXPECT_EQ(scan->GetRootOfColumnName("Login"), "UserName");
    // A scan with the filter keeps the key it is handed; the proto scan, without it, ignores the
    // same call and its dimensionKeyColumn stays empty.
    scan->PropagateDimensionKey({"skey", {"v"}});
    EXPECT_EQ(scan->dimensionKeyColumn, "skey");

    auto proto = ParseNodeAs<CScanPlanNode>(
        R"({"type":"SCAN_PROTO_PLAN_NODE","table":"t",)" + columns +
        R"(,"usage_parameters":[{"fnName":"DIM_FILTER_FRAGMENT_FN_X","name":"$1","parameters":[]}],
        "scalars":[{"column":"is_history","name":"brix.constant","type":"smallint","value":1}]})");
    proto->ComputeRoots();
    EXPECT_EQ(proto->GetRootOfColumnName("Login"), "Login");
    EXPECT_FALSE(proto->hasDimensionFilter);
    proto->PropagateDimensionKey({"skey", {"v"}});
    EXPECT_TRUE(proto->dimensionKeyColumn.empty());
    ASSERT_EQ(proto->scalars.size(), 1u);
    EXPECT_EQ(proto->scalars[0].first, "brix.constant");
    EXPECT_EQ(proto->scalars[0].second["column"].asString(), "is_history");
}

TEST(NodeParseTest, WriteSideNodes)
{
    auto insert = ParseNodeAs<CInsertPlanNode>(
        R"({"type":"INSERT_PLAN_NODE","columns":["csn",{"src_column":"csn","dst_column":"reference_csn"}],
            "scalars":[{"column":"Address_bin","from":"Address","name":"brix.ipaddress"}]})");
    EXPECT_TRUE(insert->tname.empty());
    // One source may feed two outputs, and the pairs keep both in definition order, source first.
    // An insert records its columns here and leaves the columns map empty.
    EXPECT_EQ(insert->columnPairs, (Pairs{{"csn", "csn"}, {"csn", "reference_csn"}}));
    EXPECT_TRUE(insert->columns.empty());
    EXPECT_EQ(insert->scalars.size(), 1u);

    using Command = CSqlExecPlanNode::Command;
    // A lone text becomes a list of one command with the default skip flag. In a list, the object
    // form switches the flag off with the text "false", and an empty list gives no commands.
    const auto one =
        ParseNodeAs<CSqlExecPlanNode>(R"({"type":"SQL_EXEC_PLAN_NODE","columns":[],"sql":"DELETE"})");
    const auto list = ParseNodeAs<CSqlExecPlanNode>(
        R"({"type":"SQL_EXEC_PLAN_NODE","columns":[],"sql":["DELETE",{"command":"X","skip_if_empty":"false"}]})");
    EXPECT_EQ(one->commands, (std::vector<Command>{{"DELETE", true}}));
    EXPECT_EQ(list->commands, (std::vector<Command>{{"DELETE", true}, {"X", false}}));
    EXPECT_TRUE(ParseNodeAs<CSqlExecPlanNode>(R"({"type":"SQL_EXEC_PLAN_NODE","columns":[],"sql":[]})")
                    ->commands.empty());

    auto update = ParseNodeAs<CUpdatePlanNode>(
        R"({"type":"UPDATE_PLAN_NODE","tname":"t","columns":[{"name":"a"},{"name":"b","as":"c"}],
            "column_condition":{"src_columns":["s"],"dst_columns":["d"]}})");
    EXPECT_EQ(update->srcColumnNames, (Names{"a", "b"}));
    EXPECT_EQ(update->aliasColumnNames, (Names{"a", "c"}));
    EXPECT_EQ(update->conditionPairs, (Pairs{{"s", "d"}}));
    EXPECT_TRUE(update->columns.empty());

    // An empty text means the definition parsed, so the unknown key "anything" is tolerated.
    EXPECT_EQ(Testing::ParseFailure(R"({"type":"INSIDE_UPDATE_PLAN_NODE","columns":[],"anything":1})"), "");
}

TEST(NodeParseTest, TransformationNodes)
{
    auto icu = ParseNodeAs<CICUPlanNode>(
        R"({"type":"ICU_PLAN_NODE","columns":["cause","cause_icu","langbits","skey2","is_lang"],"icu":[["cause","cause_icu"]],
            "lbits":"langbits","ltype":"is_lang"})");
    EXPECT_EQ(icu->translations, (std::map<std::string, std::string>{{"cause", "cause_icu"}}));
    EXPECT_EQ(icu->translationFlags, (std::map<std::string, bool>{{"cause", false}}));
    EXPECT_EQ(icu->lbits, "langbits");
    EXPECT_EQ(icu->ltype, "is_lang");
    EXPECT_TRUE(icu->translateAll.empty() && icu->lbitsOptions.empty());

    auto status = ParseNodeAs<CDiffPlanNode>(
        R"({"type":"STATUS_PLAN_NODE","columns":[],"diff":{"keyframe_no":"keyframe_no","SourceUuid_id":"SourceUuid_id"},"fn":"add"})");
    // The members of "diff" come out in name order, not definition order: "S" sorts before "k", so
    // SourceUuid_id leads.
    EXPECT_EQ(status->diffKeys, (Names{"SourceUuid_id", "keyframe_no"}));
    EXPECT_EQ(status->diffValues, (Names{"SourceUuid_id", "keyframe_no"}));
    EXPECT_EQ(status->fn, "add");

    auto ip =
        ParseNodeAs<CIPAddressPlanNode>(R"({"type":"IPADDRESS_PLAN_NODE","columns":[],"bits":"Address"})");
    EXPECT_EQ(ip->bits, (Pairs{{"Address", "Address"}}));
    ip = ParseNodeAs<CIPAddressPlanNode>(
        R"({"type":"IPADDRESS_PLAN_NODE","columns":[],"bits":[{"src_column":"Address","dst_column":"Address_bin"}]})");
    EXPECT_EQ(ip->bits, (Pairs{{"Address", "Address_bin"}}));

    // The key column from the first child, the others from the second.
    auto first = ParseNode(
        R"({"type":"SCAN_PLAN_NODE","table":"d","columns":[{"src_column":"k","dst_column":"skey"}]})", "d");
    auto second = ParseNode(R"({"type":"SCAN_PLAN_NODE","table":"l","columns":["csn","skey"]})", "l");
    first->ComputeRoots();
    second->ComputeRoots();
    // Two runs over the same children. With "skey" to "skey" the output name equals skeySource, so
    // it reads child 0, where skey has the root k. With "skey" to "skey2" the names differ, so it
    // reads skey of child 1, whose root is skey.
    for (const auto& [skey, expected] :
         std::vector<std::pair<std::string, std::map<std::string, std::string>>>{
             {R"({"skey":"skey"})", {{"csn", "csn"}, {"skey", "k"}}},
             {R"({"skey":"skey2"})", {{"csn", "csn"}, {"skey2", "skey"}}}})
    {
        auto node = ParseNodeAs<CSurrogateKeyPlanNode>(
            R"({"type":"SURROGATE_KEY_PLAN_NODE","columns":["csn"],"skey":)" + skey + "}");
        node->AddChild(first, -1);
        node->AddChild(second, -1);
        node->ComputeRoots();
        EXPECT_EQ(Roots(*node), expected) << skey;
    }

    auto lonely = ParseNode(R"({"type":"UNION_PLAN_NODE","columns":["csn"]})", "u");
    lonely->AddChild(second, -1);
    EXPECT_THAT([&] { lonely->ComputeRoots(); },
                ThrowsMessage<std::runtime_error>(
                    "CUnionPlanNode::ComputeRoots(): operator require at least 2 child."));
    auto diff = ParseNode(R"({"type":"DIFF_PLAN_NODE","columns":["csn"]})");
    for (int i = 0; i < 3; ++i)
        diff->AddChild(second, -1);
    EXPECT_THAT([&] { diff->ComputeRoots(); },
                ThrowsMessage<std::runtime_error>(
                    "CDiffPlanNode::ComputeRoots(): operator require left and right child."));
}

TEST(NodeParseTest, AggregationRecordsItsAggregates)
{
    auto agg = ParseNodeAs<CAggregationPlanNode>(
        R"({"type":"AGG_PLAN_NODE","columns":["cause","csn"],"agg":[{"src_column":"skey","type":"AGG_MIN"},
            {"src_column":"Occurred","dst_column":"last","type":"NOT_CHECKED","ref_columns":["seq",{"src_column":"SourceUuid","dst_column":"src"}]}]})");
    // Without a "dst_column" the aggregate's output takes the source name, so skey appears in both
    // lists. The type text is stored as given: "NOT_CHECKED" parses too.
    EXPECT_EQ(agg->aggSourceColumns, (Names{"skey", "Occurred"}));
    EXPECT_EQ(agg->aggOutputColumns, (Names{"skey", "last"}));
    EXPECT_EQ(agg->aggTypes, (Names{"AGG_MIN", "NOT_CHECKED"}));
    ASSERT_EQ(agg->aggRefColumns.size(), 2u);
    EXPECT_EQ(agg->aggRefColumns[1].outputs, (Names{"seq", "src"}));
    // The map holds the renamed reference column; seq keeps its name and has no entry.
    EXPECT_EQ(agg->refColumnSources, (std::map<std::string, std::string>{{"src", "SourceUuid"}}));
    EXPECT_EQ(agg->GetSrcOfColumnName("src"), "SourceUuid");
}

TEST(NodeParseTest, JoinsTakeTheirColumnsFromTheirInputs)
{
    auto join = ParseNodeAs<CJoinPlanNode>(
        R"({"type":"JOIN_PLAN_NODE","left_columns":["csn","ProcessName"],"right_columns":[{"src_column":"skey","dst_column":"ProcessName_skey"}],
            "join_clause":{"left_columns":["csn"],"right_columns":["csn"]}})");
    // No "joinType" in the definition means an inner join.
    EXPECT_EQ(join->joinType, JoinType::INNER_JOIN);
    EXPECT_EQ(join->rightColumnPairs, (Pairs{{"skey", "ProcessName_skey"}}));
    auto left =
        ParseNode(R"({"type":"SCAN_PROTO_PLAN_NODE","table":"l","columns":["csn","ProcessName"]})", "l");
    auto right = ParseNode(
        R"({"type":"SCAN_PLAN_NODE","table":"d","columns":[{"src_column":"key","dst_column":"skey"}]})", "d");
    left->ComputeRoots();
    right->ComputeRoots();
    join->AddChild(left, -1);
    // A join with one child fails, but the node stays usable: once the right child is linked, the
    // same call succeeds.
    EXPECT_THAT([&] { join->ComputeRoots(); },
                ThrowsMessage<std::runtime_error>(
                    "CJoinPlanNode::ComputeRoots(): join required left and right child"));
    join->AddChild(right, 0);
    join->ComputeRoots();
    EXPECT_EQ(join->GetRootOfColumnName("ProcessName_skey"), "key");

    auto mw = ParseNodeAs<CMWJoinPlanNode>(
        R"({"type":"MWJOIN_PLAN_NODE","1":["csn","ProcessName"],"3":[{"src_column":"skey","dst_column":"a_skey"}],
            "4":[{"src_column":"skey","dst_column":"b_skey"}],"join_clauses":[{"3":["csn"],"1":["csn"]},{"1":["csn"],"4":["id"]}]})",
        "mw");
    // Input keys may have gaps; they get indexes in sorted order, so "1", "3", "4" become 0, 1, 2,
    // and the children are linked in that order below.
    EXPECT_EQ(mw->inputIndexByKey, (std::map<std::string, std::uint64_t>{{"1", 0}, {"3", 1}, {"4", 2}}));
    // Input "1" occurs in both clauses, which makes it the fact input, although the first clause
    // is written with "3" ahead of it.
    EXPECT_EQ(mw->factInput, 0u);
    EXPECT_EQ(mw->clauseInputs[0], (std::pair<std::string, std::string>{"1", "3"}));
    ASSERT_EQ(mw->dimensionJoins.size(), 2u);
    EXPECT_EQ(mw->dimensionJoins.at(2).key, "4");
    EXPECT_EQ(mw->dimensionJoins.at(2).dimensionKeyColumns, (Names{"id"}));

    mw->AddChild(left, -1);
    mw->AddChild(right, 0);
    EXPECT_THAT([&] { mw->ComputeRoots(); },
                ThrowsMessage<std::runtime_error>(
                    "CMWJoinPlanNode::ComputeRoots(): node mw has 2 children for 3 inputs"));
    mw->AddChild(right, 0);
    mw->ComputeRoots();
    EXPECT_EQ(mw->GetRootOfColumnName("b_skey"), "key");

    auto star = ParseNodeAs<CMWJoinPlanNode>(
        R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"3":["c"],"join_clauses":[{"1":["k"],"2":["k"]},{"2":["k"],"3":["k"]}]})");
    // With clauses 1-2 and 2-3 the shared input is "2", so the fact index is 1: the fact need not
    // come first.
    EXPECT_EQ(star->factInput, 1u);
}

TEST(NodeParseTest, ForeachParameterShapesGiveTheirColumns)
{
    auto node = ParseNodeAs<CForeachPlanNode>(R"({"type":"FOREACH_PLAN_NODE","columns":["RuleId","Status"],
        "functions":[{"type":"OP_RESOURCE_ID_2_STRING","parameters":[
            {"src_column":"RuleId","dst_column":"cause"},
            {"src_column":"Status","dst_columns":["a","b"]},
            {"src_columns":["ThreatName","RuleName","RuleId"],"dst_column":"flag"}]}]})");
    ASSERT_TRUE(node->function);
    EXPECT_EQ(node->function->type, 2);
    EXPECT_EQ(node->function->parameters.size(), 3u);
    // cause and flag count as function columns, while a and b, from the shape with one source and
    // several outputs, do not. The roots below differ accordingly: a and b lead to Status, cause
    // and flag to themselves.
    EXPECT_EQ(node->functionColumnNames, (Names{"cause", "flag"}));
    // Of several sources, the first is the recorded one. RuleName is not a column of the input
    // below, and ComputeRoots still succeeds.
    EXPECT_EQ(node->GetSrcOfColumnName("flag"), "ThreatName");
    auto input = ParseNode(
        R"({"type":"SCAN_PROTO_PLAN_NODE","table":"t","columns":["RuleId","Status","ThreatName"]})");
    input->ComputeRoots();
    node->AddChild(input, -1);
    node->ComputeRoots();
    EXPECT_EQ(Roots(*node), (std::map<std::string, std::string>{{"RuleId", "RuleId"},
                                                                {"Status", "Status"},
                                                                {"a", "Status"},
                                                                {"b", "Status"},
                                                                {"cause", "cause"},
                                                                {"flag", "flag"}}));
    EXPECT_THAT([] { CForeachFunctionFactory::create(3); },
                ThrowsMessage<std::runtime_error>("CForeachFunctionFactory::create()"));
}

// A dimension with translation. The key is given as an object with source and output, and "icu" as
// a list of such objects, whereas the ICU node test uses a list of name pairs.
const char* kShippedDimension = R"({"type":"DIMENSION_PLAN_NODE",
    "columns":["csn","ProcessName","skey","ProcessName_icu","langbits","en_us","de_de","fr_fr","es_es","ja_jp","pl_pl","ru_ru","cs_cz"],
    "dim":["ProcessName"],"icu":[{"dst_column":"ProcessName_icu","src_column":"ProcessName"}],"lbits":"langbits",
    "lbitsOpt":["en_us","de_de","fr_fr","es_es","ja_jp","pl_pl","ru_ru","cs_cz"],"skey":{"dst_column":"skey","src_column":"skey"}})";

Names Sources(const CPlanNode& node)
{
    return node.srcColumnNames;
}

TEST(NodeParseTest, DimensionWritesItsSubPlan)
{
    auto dim = ParseNodeAs<CDimensionPlanNode>(kShippedDimension, "dim0_0");
    // "icu" and "lbits" are both present, which selects the translation mode; NodeGrammarTest
    // expects a failure for "icu" without "lbits".
    EXPECT_TRUE(dim->icuMode);
    EXPECT_FALSE(dim->ipMode);
    EXPECT_EQ(dim->unionNode->name, "dim0_0.union");
    EXPECT_EQ(dim->distinctNode->name, "dim0_0.distinct");
    // The value column comes first, then csn and the key; langbits and the language columns appear
    // at the ICU node, not in the union.
    EXPECT_EQ(Sources(*dim->unionNode), (Names{"ProcessName", "csn", "skey"}));
    EXPECT_EQ(dim->newJoinNode->leftColumnPairs, (Pairs{{"ProcessName", "ProcessName"}, {"csn", "csn"}}));
    EXPECT_EQ(dim->newJoinNode->rightColumnPairs, (Pairs{{"skey", "skey"}}));
    EXPECT_EQ(dim->oldJoinNode->leftKeyColumns, (Names{"ProcessName"}));
    EXPECT_EQ(Sources(*dim->icuNode), (Names{"ProcessName", "ProcessName_icu", "langbits", "skey", "en_us",
                                             "de_de", "fr_fr", "es_es", "ja_jp", "pl_pl", "ru_ru", "cs_cz"}));
    EXPECT_EQ(dim->surrogateKeyNode->skeySource, "skey");
    EXPECT_EQ(dim->diffNode->diffKeys, (Names{"ProcessName"}));

    auto scanDim =
        ParseNode(R"({"type":"SCAN_PLAN_NODE","table":"tbld_processname","columns":["ProcessName","skey"],
        "usage_parameters":[{"fnName":"DIM_FILTER_FRAGMENT_FN","name":"$1","parameters":["skey"]}]})",
                  "scan_dim0");
    auto scanLog = ParseNode(
        R"({"type":"SCAN_PROTO_PLAN_NODE","table":"tbl_log","columns":["csn","ProcessName"]})", "scan1");
    scanDim->ComputeRoots();
    scanLog->ComputeRoots();
    dim->AddChild(scanDim, -1);
    // Child order is fixed: the dimension scan first, the log scan second. With one input the
    // count check stops the call.
    EXPECT_THAT([&] { dim->ComputeRoots(); },
                ThrowsMessage<std::runtime_error>(
                    "CDimensionPlanNode::ComputeRoots(): node dim0_0 requires 2 inputs, has 1"));
    dim->AddChild(scanLog, -1);
    dim->ComputeRoots();
    EXPECT_EQ(dim->GetRootOfColumnName("ProcessName"), "ProcessName");
    EXPECT_EQ(dim->GetRootOfColumnName("skey"), "skey");
    EXPECT_EQ(dim->GetRootOfColumnName("csn"), "csn");
    // The inputs go to different places of the sub-plan: the log scan becomes the first child of
    // the new join, the dimension scan the second child of the diff.
    EXPECT_EQ(dim->newJoinNode->children[0], scanLog);
    EXPECT_EQ(dim->diffNode->children[1], scanDim);

    // The key pairs the surrogate key column with the value columns. By this point it is also
    // found in the diff node and, as its definition has DIM_FILTER_FRAGMENT_FN, in the dimension
    // scan.
    EXPECT_EQ(dim->CollectDimensionKey(), (DimensionKey{"skey", {"ProcessName"}}));
    EXPECT_EQ(dim->diffNode->dimensionKeyColumn, "skey");
    // The key reaches the filtered scan below the sub-plan.
    EXPECT_EQ(std::static_pointer_cast<CScanPlanNode>(scanDim)->dimensionValueColumns,
              (Names{"ProcessName"}));
}

TEST(NodeParseTest, DimensionWithRightColumnsReadsMappedSources)
{
    auto dim =
        ParseNodeAs<CDimensionPlanNode>(R"({"type":"DIMENSION_PLAN_NODE","columns":["csn","cause","skey"],
        "right_columns":["csn",{"src_column":"ThreatName","dst_column":"cause"},"skey"],
        "left_columns":["csn","cause","skey"],"dim":["cause"],"skey":"skey"})",
                                        "d");
    EXPECT_FALSE(dim->icuMode || dim->ipMode);
    // "right_columns" names ThreatName as the source of cause, so the distinct and the join read
    // ThreatName and output cause; the join key is the source name, not the output.
    EXPECT_EQ(dim->distinctNode->srcColumnNames, (Names{"ThreatName"}));
    EXPECT_EQ(dim->distinctNode->dstColumnNames, (Names{"cause"}));
    EXPECT_EQ(dim->newJoinNode->leftKeyColumns, (Names{"ThreatName"}));
    EXPECT_EQ(dim->newJoinNode->leftColumnPairs, (Pairs{{"ThreatName", "cause"}, {"csn", "csn"}}));

    auto sorted = ParseNodeAs<CDimensionPlanNode>(
        R"({"type":"DIMENSION_PLAN_NODE","columns":["a","b","skey"],"dim":["b","a"],"skey":"skey","lbitsOpt":["x"]})");
    // The value columns come out as a, b although "dim" lists b first, and the inner surrogate-key
    // node gets the same order.
    EXPECT_EQ(sorted->dimColumns, (Names{"a", "b"}));
    EXPECT_EQ(sorted->surrogateKeyNode->srcColumnNames, (Names{"a", "b"}));
    // "lbitsOpt" without translation is dropped, not rejected.
    EXPECT_TRUE(sorted->lbitsOptColumns.empty());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
