/*
 * Pins the texts with which plan-node definitions are rejected, and the conversion between node
 * types and their names. The first test runs a table of malformed JSON definitions through
 * ParseFailure and compares the resulting text with the expected one; the second calls the type
 * conversions and the factory directly. Control goes from the JSON "type" to a created node and on
 * to its parser, and how far it came shows in the text's prefix. The texts are compared whole, so
 * rewording an exception in a parser means changing its row here too.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/plan/PlanNodeFactory.h"
#include "database/etl/plan/tests/PlanJson.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using Testing::ParseFailure;

// Every failure text of the node grammar, behind the "Node '<type>' " prefix.
TEST(NodeGrammarTest, MalformedDefinitionsFailWithTheirTexts)
{
    // Rows with several faults at once fix the order of the checks. The UPDATE_PLAN_NODE row with
    // "columns" ["a"] lacks "tname" and "column_condition" as well, yet must fail with 'column is
    // not object', so columns are parsed before the node's own keys. The surrogate-key row that
    // repeats "skey" rests on the same order: the name is taken when ParseNodeJson adds the key
    // column. Likewise the MWJOIN_PLAN_NODE row with two inputs and the clause 1 reports the
    // clause, not the binary join. Moving a check within a parser can therefore change a row's
    // text.
    const struct
    {
        // A raw string literal, so the JSON needs no escapes, but it ends at the first closing
        // parenthesis followed by a quote. An order of 10.5, one of 3000000000 (above the signed
        // 32-bit maximum of 2147483647) and the text "10" each count as not integer. Among the
        // MWJOIN_PLAN_NODE rows, four inputs with clauses 1-2 and 1-3 fail because a star over
        // four inputs needs three clauses; the chain 1-2, 2-3, 3-4 has three, but no input common
        // to them.
        const char* definition;
        // The prefix tells how far parsing got. Order and block id failures show an empty type,
        // later ones show the type from the definition, and the unknown type has no prefix since
        // no node was created for it. The n after "NODE:" stands in none of the definitions; it is
        // the name the node is given outside this table. The newline that ends some ToString()
        // texts belongs to the text and must match. Adjacent literals join without a space, so a
        // wrapped text needs its blank inside the quotes.
        const char* message;
    } cases[] = {
        // Common keys.
        {R"({"type":"PRINT_PLAN_NODE","order":10.5,"columns":[]})",
         "Node '' CPlanNode::ParseOrder: order is not integer"},
        {R"({"type":"PRINT_PLAN_NODE","order":"10","columns":[]})",
         "Node '' CPlanNode::ParseOrder: order is not integer"},
        {R"({"type":"PRINT_PLAN_NODE","order":3000000000,"columns":[]})",
         "Node '' CPlanNode::ParseOrder: order is not integer"},
        {R"({"type":"PRINT_PLAN_NODE","blockid":[1],"columns":[]})",
         "Node '' CPlanNode::ParseBlockid: blockid is not integer"},
        {R"({"type":"PRINT_PLAN_NODE"})", "Node 'PRINT_PLAN_NODE' CPrintPlanNode::parseFromJson() 02"},
        {R"({"type":"PRINT_PLAN_NODE","columns":{}})",
         "Node 'PRINT_PLAN_NODE' CPrintPlanNode::parseFromJson() 03"},
        {R"({"type":"DISTINCT_PLAN_NODE","columns":[1]})",
         "Node 'DISTINCT_PLAN_NODE' CPlanNode::ParseColumnJson() 04"},
        {R"({"type":"DISTINCT_PLAN_NODE","columns":["a","a"]})",
         "Node 'DISTINCT_PLAN_NODE' CPlanNode::ColumnCheck(): column 'a' exists."},
        {R"({"type":"DISTINCT_PLAN_NODE","columns":[{"dst_column":"a"}]})",
         "Node 'DISTINCT_PLAN_NODE' CPlanNode::JsonRequired() field 'src_column' is required."},
        {R"({"type":"DISTINCT_PLAN_NODE","columns":[{"src_column":"a","dst_column":"b","x":1}]})",
         "Node 'DISTINCT_PLAN_NODE' CPlanNode::ParseSrcDstJson(): object should contain only 'src_column' "
         "and/or "
         "'dst_column' fields."},
        {R"({"type":"PRINT_PLAN_NODE","columns":[],"usage_parameters":[1]})",
         "Node 'PRINT_PLAN_NODE' usage_parameters is neither object nor string"},
        {R"({"type":"PRINT_PLAN_NODE","columns":[],"usage_parameters":{}})",
         "Node 'PRINT_PLAN_NODE' CPlanNode::JsonArray(): is not array. NODE: n"},
        {R"({"type":"PRINT_PLAN_NODE","columns":[],"usage_parameters":[{"name":"$1","parameters":[]}]})",
         "Node 'PRINT_PLAN_NODE' CPlanNode::JsonRequired() field 'fnName' is required."},
        {R"({"type":"PRINT_PLAN_NODE","columns":[],"usage_parameters":[{"name":"$1","fnName":"F"}]})",
         "Node 'PRINT_PLAN_NODE' CPlanNode::JsonArray(): cannot find key 'parameters'. NODE: n"},
        {R"({"type":"PRINT_PLAN_NODE","columns":[],"usage_parameters":[{"name":"$1","fnName":"WHERE_FRAGMENT_FN","parameters":[1]}]})",
         "Node 'PRINT_PLAN_NODE' CPlanNode::parseFromJson(): parameter is not object"},
        {R"({"type":"PRINT_PLAN_NODE","columns":[],"usage_parameters":[{"name":"$1","fnName":"WHERE_FRAGMENT_FN","parameters":[{},{"node":"agg_by_clients"}]}]})",
         "Node 'PRINT_PLAN_NODE' CPlanNode::JsonRequired() field 'column' is required."},
        // Scan nodes.
        {R"({"type":"SCAN_PLAN_NODE","columns":[]})",
         "Node 'SCAN_PLAN_NODE' CPlanNode::JsonRequired() field 'table' is required."},
        {R"({"type":"SCAN_PLAN_NODE","table":5,"columns":[]})",
         "Node 'SCAN_PLAN_NODE' CPlanNode::ToString(): 5\n"},
        {R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[{"a":1}]})",
         "Node 'SCAN_PLAN_NODE' CScanPlanNode::ParseColumnJson() column type is not string"},
        {R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[[1]]})",
         "Node 'SCAN_PLAN_NODE' CScanPlanNode::ParseColumnJson() unknown type"},
        {R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[{}]})",
         "Node 'SCAN_PLAN_NODE' CPlanNode::JsonRequired() field 'name' is required."},
        {R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[{"dst_column":"b","x":1}]})",
         "Node 'SCAN_PLAN_NODE' CPlanNode::JsonRequired() field 'src_column' is required."},
        {R"({"type":"SCAN_PROTO_PLAN_NODE","table":"t","columns":[],"scalars":{}})",
         "Node 'SCAN_PROTO_PLAN_NODE' CPlanNode::JsonArray(): is not array. NODE: n"},
        {R"({"type":"SCAN_PROTO_PLAN_NODE","table":"t","columns":[],"scalars":[{"name":"brix.constant"}]})",
         "Node 'SCAN_PROTO_PLAN_NODE' CPlanNode::JsonRequired() field 'column' is required."},
        {R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[],"duplicate":{"keys":"skey","values":[]}})",
         "Node 'SCAN_PLAN_NODE' CPlanNode::parseArrayJson() object is not array"},
        {R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[],"duplicate":{"keys":[1],"values":[]}})",
         "Node 'SCAN_PLAN_NODE' CPlanNode::parseArrayJson() item is not string"},
        // Write side.
        {R"({"type":"INSERT_PLAN_NODE","columns":[{"src_column":"csn"}]})",
         "Node 'INSERT_PLAN_NODE' CPlanNode::JsonRequired() field 'dst_column' is required."},
        {R"({"type":"INSERT_PLAN_NODE","columns":[1]})",
         "Node 'INSERT_PLAN_NODE' CInsertPlanNode::ParseColumnJson: column name is not string or object"},
        {R"({"type":"SQL_EXEC_PLAN_NODE","columns":[]})",
         "Node 'SQL_EXEC_PLAN_NODE' CPlanNode::JsonRequired() field 'sql' is required."},
        {R"({"type":"SQL_EXEC_PLAN_NODE","columns":[],"sql":5})",
         "Node 'SQL_EXEC_PLAN_NODE' CSqlExecPlanNode::ProcessObject(): string or object is required."},
        {R"({"type":"SQL_EXEC_PLAN_NODE","columns":[],"sql":[{"command":"DELETE","skip_if_empty":"yes"}]})",
         "Node 'SQL_EXEC_PLAN_NODE' CSqlExecPlanNode::ProcessObject(): bool can be 'true' or 'false'."},
        {R"({"type":"SQL_EXEC_PLAN_NODE","columns":[],"sql":[{"command":"DELETE","skip_if_empty":true}]})",
         "Node 'SQL_EXEC_PLAN_NODE' CPlanNode::ToString(): true\n"},
        {R"({"type":"UPDATE_PLAN_NODE","columns":[],"tname":"t","column_condition":{"src_columns":["a","b"],"dst_columns":["a"]}})",
         "Node 'UPDATE_PLAN_NODE' CUpdatePlanNode: different size of 'src_columns' and 'dst_columns'."},
        {R"({"type":"UPDATE_PLAN_NODE","columns":[],"tname":"t","column_condition":{"src_columns":[1],"dst_columns":["a"]}})",
         "Node 'UPDATE_PLAN_NODE' CPlanNode::ToString(): object is not string. ID: 0 NODE: n"},
        {R"({"type":"UPDATE_PLAN_NODE","columns":["a"]})",
         "Node 'UPDATE_PLAN_NODE' CUpdatePlanNode: column is not object"},
        {R"({"type":"UPDATE_PLAN_NODE","columns":[{"as":"b"}]})",
         "Node 'UPDATE_PLAN_NODE' CUpdatePlanNode: column doesn't have name"},
        {R"({"type":"UPDATE_PLAN_NODE","columns":[{"name":1}]})",
         "Node 'UPDATE_PLAN_NODE' CUpdatePlanNode: column name is not string"},
        {R"({"type":"UPDATE_PLAN_NODE","columns":[{"name":"a","as":1}]})",
         "Node 'UPDATE_PLAN_NODE' CUpdatePlanNode: column alias name is not string"},
        {R"({"type":"UPDATE_FACT_PLAN_NODE","rcolumns":[],"on":"x"})",
         "Node 'UPDATE_FACT_PLAN_NODE' CUpdateFactPlanNode::parseOneColumnsJson() 02"},
        {R"({"type":"UPDATE_FACT_PLAN_NODE","lcolumns":[],"rcolumns":"a","on":"x"})",
         "Node 'UPDATE_FACT_PLAN_NODE' CUpdateFactPlanNode::parseOneColumnsJson() 03"},
        {R"({"type":"UPDATE_FACT_PLAN_NODE","lcolumns":[],"rcolumns":[]})",
         "Node 'UPDATE_FACT_PLAN_NODE' CUpdateFactPlanNode::parseFromJson() 02"},
        {R"({"type":"UPDATE_FACT_PLAN_NODE","lcolumns":[],"rcolumns":[],"on":1})",
         "Node 'UPDATE_FACT_PLAN_NODE' CUpdateFactPlanNode::parseFromJson() on is not string"},
        // Transformation and utility nodes.
        {R"({"type":"ICU_PLAN_NODE","columns":[],"lbits":"l"})",
         "Node 'ICU_PLAN_NODE' CICUPlanNode::parseFromJson() 01"},
        {R"({"type":"ICU_PLAN_NODE","columns":[],"icu":{},"lbits":"l"})",
         "Node 'ICU_PLAN_NODE' CICUPlanNode::parseFromJson() 02"},
        {R"({"type":"ICU_PLAN_NODE","columns":[],"icu":["a"],"lbits":"l"})",
         "Node 'ICU_PLAN_NODE' CICUPlanNode::parseFromJson() 05"},
        {R"({"type":"ICU_PLAN_NODE","columns":[],"icu":[["cause"]],"lbits":"l"})",
         "Node 'ICU_PLAN_NODE' CICUPlanNode::parseFromJson() 06"},
        {R"({"type":"ICU_PLAN_NODE","columns":[],"icu":[]})",
         "Node 'ICU_PLAN_NODE' CICUPlanNode::parseFromJson() 03"},
        {R"({"type":"ICU_PLAN_NODE","columns":[],"icu":[],"lbits":["langbits"]})",
         "Node 'ICU_PLAN_NODE' CICUPlanNode::parseFromJson() 04"},
        {R"({"type":"DISTINCT_WITH_POSITION_PLAN_NODE","columns":[]})",
         "Node 'DISTINCT_WITH_POSITION_PLAN_NODE' CDistinctPosPlanNode::parseFromJson() 01"},
        {R"({"type":"DIFF_PLAN_NODE","columns":[],"diff":[]})",
         "Node 'DIFF_PLAN_NODE' CDiffPlanNode::parseFromJson() 00"},
        {R"({"type":"STATUS_PLAN_NODE","columns":[],"diff":{"a":1}})",
         "Node 'STATUS_PLAN_NODE' CDiffPlanNode::parseFromJson() 02"},
        {R"({"type":"SURROGATE_KEY_PLAN_NODE","columns":[]})",
         "Node 'SURROGATE_KEY_PLAN_NODE' CSurrogateKeyPlanNode::parseFromJson() 01"},
        {R"({"type":"SURROGATE_KEY_PLAN_NODE","columns":[],"skey":"skey"})",
         "Node 'SURROGATE_KEY_PLAN_NODE' CSurrogateKeyPlanNode::parseFromJson() 02"},
        {R"({"type":"SURROGATE_KEY_PLAN_NODE","columns":["csn","skey"],"skey":{"skey":"skey"}})",
         "Node 'SURROGATE_KEY_PLAN_NODE' CPlanNode::ColumnCheck(): column 'skey' exists."},
        {R"({"type":"PARAMETER_PLAN_NODE","columns":[],"parameters":[]})",
         "Node 'PARAMETER_PLAN_NODE' CPlanNode::JsonRequired() field 'fnName' is required."},
        {R"({"type":"IPADDRESS_PLAN_NODE","columns":[]})",
         "Node 'IPADDRESS_PLAN_NODE' CPlanNode::JsonRequired() field 'bits' is required."},
        // Aggregation.
        {R"({"type":"AGG_PLAN_NODE","columns":[],"agg":[]})",
         "Node 'AGG_PLAN_NODE' CAggregationPlanNode: there is not aggregation function."},
        {R"({"type":"AGG_PLAN_NODE","columns":[],"agg":{}})",
         "Node 'AGG_PLAN_NODE' CAggregationPlanNode: AggFn is not array"},
        {R"({"type":"AGG_PLAN_NODE","columns":[],"agg":[1]})",
         "Node 'AGG_PLAN_NODE' CAggregationPlanNode: AggFn is not object"},
        {R"({"type":"AGG_PLAN_NODE","columns":["csn"],"agg":[{"src_column":"skey","dst_column":"csn","type":"AGG_MIN"}]})",
         "Node 'AGG_PLAN_NODE' CPlanNode::ColumnCheck(): column 'csn' exists."},
        {R"({"type":"AGG_PLAN_NODE","columns":[],"agg":[{"src_column":"s","type":"AGG_MAX_ALL","ref_columns":"csn"}]})",
         "Node 'AGG_PLAN_NODE' CAggregationPlanNode: 'ref_columns' is not array."},
        {R"({"type":"AGG_PLAN_NODE","columns":[],"agg":[{"src_column":"s","type":"AGG_MAX_ALL","ref_columns":[1]}]})",
         "Node 'AGG_PLAN_NODE' CAggregationPlanNode: 'ref_column' is not string or src->dst map."},
        {R"({"type":"AGG_PLAN_NODE","columns":[],"agg":[{"src_column":"a","type":"AGG_MAX_ALL","ref_columns":["csn"]},{"src_column":"b","type":"AGG_MAX_ALL","ref_columns":["csn"]}]})",
         "Node 'AGG_PLAN_NODE' CPlanNode::ColumnCheck(): column 'csn' exists."},
        // Joins.
        {R"({"type":"JOIN_PLAN_NODE","right_columns":[],"join_clause":{"left_columns":[],"right_columns":[]}})",
         "Node 'JOIN_PLAN_NODE' CPlanNode::JsonArray(): cannot find key 'left_columns'. NODE: n"},
        {R"({"type":"JOIN_PLAN_NODE","left_columns":[],"right_columns":[],"join_clause":{"left_columns":["csn"],"right_columns":["csn","x"]}})",
         "Node 'JOIN_PLAN_NODE' CJoinPlanNode: different size of columns in json clause"},
        {R"({"type":"JOIN_PLAN_NODE","left_columns":[],"right_columns":[],"join_clause":{"left_columns":[],"right_columns":[]},"joinType":"left_outer_join"})",
         "Node 'JOIN_PLAN_NODE' JoinTypeFromString"},
        {R"({"type":"JOIN_PLAN_NODE","left_columns":["skey"],"right_columns":["skey"],"join_clause":{"left_columns":[],"right_columns":[]}})",
         "Node 'JOIN_PLAN_NODE' CPlanNode::ColumnCheck(): column 'skey' exists."},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"join_clauses":{}})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): join-clauses is not array. NODE: n"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"join_clauses":[]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): this is not star schema for join! "
         "(binary join)"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"join_clauses":[{"1":["csn"],"2":["csn"]}]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): this is not star schema for join! "
         "(binary join)"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"join_clauses":[1]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): join-clause is not object"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"join_clauses":[{"1":["csn"]}]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): join-clause required 2 table "
         "(left,right)"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"join_clauses":[{"0":["csn"],"2":["csn"]}]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): join-clause cannot find first clause 0 "
         "among columns"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"join_clauses":[{"1":["csn"],"7":["csn"]}]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): join-clause cannot find second clause 7 "
         "among columns"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"3":["c"],"4":["d"],"join_clauses":[{"1":["k"],"2":["k"]},{"2":["k"],"3":["k"]},{"3":["k"],"4":["k"]}]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): this is not star schema for join!"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"3":["c"],"4":["d"],"5":["e"],"join_clauses":[{"1":["k"],"2":["k"]},{"1":["k"],"3":["k"]},{"4":["k"],"5":["k"]}]})",
         "Node 'MWJOIN_PLAN_NODE' Cannot find fact table id"},
        {R"({"type":"MWJOIN_PLAN_NODE","1":["a"],"2":["b"],"3":["c"],"4":["d"],"join_clauses":[{"1":["k"],"2":["k"]},{"1":["k"],"3":["k"]}]})",
         "Node 'MWJOIN_PLAN_NODE' CMWJoinPlanNode::parseFromJson(): join clause size do not agree with input "
         "tables size"},
        // Foreach.
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":{}})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): field 'functions' is not array."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): only ONE function is allowed."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[1]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): function on index 0 is not object."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":{}}]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): field 'parameters' is not array."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_X","parameters":[]}]})",
         "Node 'FOREACH_PLAN_NODE' ForeachFunctionTypeFromString"},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":[1]}]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): field[0] 'column' in 'parameters' is "
         "not object."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":[{"src_column":"a","dst_column":"b","x":1}]}]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): parameter required 'src' and 'dest' "
         "only."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":[{"src":"a","dst_column":"b"}]}]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): parameter required 'src'."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":[{"src_column":"a","dst":"b"}]}]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): parameter required 'dst'."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":[{"src_columns":["a"],"dst_columns":["b"]}]}]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): combination 'src_columns' and "
         "'dst_columns' is not "
         "supported."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":[],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":[{"src_columns":[],"dst_column":"b"}]}]})",
         "Node 'FOREACH_PLAN_NODE' CForeachPlanNode::parseFromJson(): 'src_column(s)' and 'dst_column(s)' "
         "must contains at "
         "least one value."},
        {R"({"type":"FOREACH_PLAN_NODE","columns":["cause"],"functions":[{"type":"OP_MERGE_TASK_STATUS","parameters":[{"src_column":"a","dst_column":"cause"}]}]})",
         "Node 'FOREACH_PLAN_NODE' CPlanNode::ColumnCheck(): column 'cause' exists."},
        // Dimension.
        {R"({"type":"DIMENSION_PLAN_NODE","columns":["v"],"dim":["v"]})",
         "Node 'DIMENSION_PLAN_NODE' CPlanNode::JsonRequired() field 'skey' is required."},
        {R"({"type":"DIMENSION_PLAN_NODE","columns":["v","skey"],"skey":"skey","icu":[["v","v_icu"]],"dim":["v"]})",
         "Node 'DIMENSION_PLAN_NODE' CDimensionPlanNode::parseFromJson(): not properly setup icu&lbits or "
         "ipbits. Node: n"},
        {R"({"type":"DIMENSION_PLAN_NODE","columns":["v","skey"],"skey":"skey","lbits":"l","ipbits":"v","dim":["v"]})",
         "Node 'DIMENSION_PLAN_NODE' CDimensionPlanNode::parseFromJson(): not properly setup icu&lbits or "
         "ipbits. Node: n"},
        {R"({"type":"DIMENSION_PLAN_NODE","columns":["v","skey"],"skey":"skey","right_columns":["v","skey","x"],"dim":["v"]})",
         "Node 'DIMENSION_PLAN_NODE' CDimensionPlanNode::parseFromJson(): different size of left colums and "
         "right columns"},
        {R"({"type":"DIMENSION_PLAN_NODE","columns":["v","skey"],"skey":"skey","left_columns":["v","skey"],"dim":["v"]})",
         "Node 'DIMENSION_PLAN_NODE' size of left and right columns are different"},
        {R"({"type":"DIMENSION_PLAN_NODE","columns":["v","skey"],"skey":"skey","left_columns":["v","skey"],"right_columns":["w","skey"],"dim":["v"]})",
         "Node 'DIMENSION_PLAN_NODE' destination of [left,right] columns are different [v,w]"},
        {R"({"type":"DIMENSION_PLAN_NODE","columns":["v","skey"],"skey":"skey"})",
         "Node 'DIMENSION_PLAN_NODE' CPlanNode::JsonArray(): cannot find key 'dim'. NODE: n"},
        // A node type that differs from the created class.
        {R"({"type":"UNKNOWN","columns":[]})", "PlanNodeTypeFromString"},
    };
    // A definition that parses gives an empty text, and no message in the table is empty, so a
    // parser that stops rejecting a row fails the test. Several rows share the text 'exists':
    // output names must be unique within a node, whether they come from "columns", an aggregate,
    // its "ref_columns", either side of a join, a function parameter or the surrogate key. A new
    // way to add columns to a node deserves a row of that kind.
    for (const auto& c : cases)
    {
        // SCOPED_TRACE attaches the definition to failures reported until the end of the loop
        // body, which identifies the row; the source line is the same for each mismatch. Its scope
        // ends with the iteration, so traces of earlier rows do not pile up.
        SCOPED_TRACE(c.definition);
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows each
        // row that differs. As an example, with "src_columns" ["a","b"] and "dst_columns" ["a"],
        // CUpdatePlanNode::ParseNodeJson reads one destination and two sources, finds 1 != 2 and
        // throws before it builds a pair. For UPDATE_FACT_PLAN_NODE with "rcolumns" "a", the left
        // list [] passes both checks, while the right value is present but not an array, so the
        // text ends in 03 and "on" is not reached.
        EXPECT_EQ(ParseFailure(c.definition), c.message);
    }
}

// Checks both directions of the type conversion, then the comparison of a definition's type with
// its node. PlanNodeTypeToSting turns a type into text and PlanNodeTypeNumberFromString turns text
// into a type, whereas PlanNodeTypeFromString, despite the similar name, returns a node to parse
// into. The number lookup reports an unknown name with the text "PlanNodeTypeFromString", the same
// one the table expects for the type "UNKNOWN".
TEST(NodeGrammarTest, NodeTypeTextsAndTheFactory)
{
    // Literal texts are checked for two types because the loop below proves just that both
    // directions agree: a name misspelled in both would pass there. Definitions carry these names
    // as their "type", so a changed name would stop them from parsing.
    EXPECT_EQ(PlanNodeTypeToSting(PlanNodeType::DISTINCT_WITH_POSITION_PLAN_NODE),
              "DISTINCT_WITH_POSITION_PLAN_NODE");
    EXPECT_EQ(PlanNodeTypeToSting(PlanNodeType::IPADDRESS_PLAN_NODE), "IPADDRESS_PLAN_NODE");
    // The value 23 has no name and must throw instead of giving some default text. The loop below
    // demands a name for each number under kPlanNodeTypeCount, so 23 has to stay at or above that
    // count; once enough types are added to reach it, a higher number is needed here. The call
    // sits in a lambda since ThrowsMessage runs it and catches the exception; a direct call would
    // throw before the matcher got control.
    EXPECT_THAT([] { PlanNodeTypeToSting(static_cast<PlanNodeType>(23)); },
                testing::ThrowsMessage<std::runtime_error>("PlanNodeTypeToSting"));
    // The lookup is case-sensitive: "scan_plan_node" is unknown although "SCAN_PLAN_NODE" names a
    // type. ThrowsMessage with a plain string compares the whole of what(), so no node prefix may
    // appear here.
    EXPECT_THAT([] { PlanNodeTypeNumberFromString("scan_plan_node"); },
                testing::ThrowsMessage<std::runtime_error>("PlanNodeTypeFromString"));
    // Converts each number from 0 up to, but not including, kPlanNodeTypeCount to text and back.
    // This needs types numbered from 0 without gaps: a number without a name makes
    // PlanNodeTypeToSting throw, which ends the test. It also needs distinct names, since two
    // types sharing a text could not both come back from it. A type numbered at or past the count
    // would go unchecked, so the count has to grow with the enum.
    for (std::int32_t number = 0; number < kPlanNodeTypeCount; ++number)
    {
        const auto type = static_cast<PlanNodeType>(number);
        EXPECT_EQ(PlanNodeTypeNumberFromString(PlanNodeTypeToSting(type)), type);
    }

    // A definition whose "type" names another class than the node's.
    auto node = PlanNodeTypeFromString("PRINT_PLAN_NODE");
    // The node is a PRINT_PLAN_NODE while the definition says DISTINCT_PLAN_NODE. ParseFailure
    // gets a single definition and so a single type, which is why node and definition are supplied
    // separately here. The prefix shows the type from the definition, not that of the node, so the
    // message names what the JSON asked for. The empty "columns" array keeps the definition
    // otherwise valid, which leaves the type comparison as the check that fails.
    EXPECT_THAT([&]
                { node->parseFromJson(Testing::ParseJson(R"({"type":"DISTINCT_PLAN_NODE","columns":[]})")); },
                testing::ThrowsMessage<std::runtime_error>(
                    "Node 'DISTINCT_PLAN_NODE' CPlanNode::parseFromJson() 01"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
