/*
 * Exercises the operator base class with small operators built from JSON node definitions.
 * Children are CTableOperator objects, each owning a real table, so that a parent can look up and
 * merge column domains and the effect on the tables' dictionaries can be checked. Resource lookup
 * and dictionary replacement reach their state through the engine interface, which CEngineStandIn
 * fills with plain maps that the tests edit directly. The remaining tests cover block bookkeeping,
 * the dot output and the timing helpers.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/plan/tests/PlanJson.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ThrowsMessage;

/// An operator whose output table has the node's columns and whose domain
/// is that table's column.
class CTableOperator : public COperator
{
public:
    explicit CTableOperator(const std::shared_ptr<CPlanNode>& node) : COperator(node)
    {
        std::vector<ColumnDescription> columns;
        // Only the column names come from the node. Every column gets the same INT64 description,
        // so the dictionaries of different children have one type and can be merged.
        for (const auto& [name, column] : node->columns)
            columns.push_back({name, ColumnType::INT64, 512, ColumnMetadataType::Plain, kColumnOptions});
        table = std::make_shared<CTable>(columns);
    }
    CColumnDomain ComputeDomain(const std::string& columnName) override
    {
        // The domain has a single source and carries this operator's own name. A merged domain has
        // an empty name, which is how the tests tell the two apart.
        return {{{table, columnName}}, table->getDictionaryByName(columnName), nodeName, columnName};
    }
    std::shared_ptr<CTable> table;
};

// The columns argument is spliced into the definition as it stands, so it must be the text of a
// JSON array, such as ["a","b"] or [].
std::shared_ptr<CPlanNode> Node(const std::string& columns, const std::string& name, std::int32_t id)
{
    auto node = Testing::ParseNode(R"({"type":"DISTINCT_PLAN_NODE","columns":)" + columns + "}", name);
    node->id = id;
    node->ComputeRoots();
    return node;
}

TEST(OperatorTest, FindChildDomainMergesOntoTheFirstChildsDictionary)
{
    auto first = std::make_shared<CTableOperator>(Node(R"(["a","b"])", "first", 100));
    auto second = std::make_shared<CTableOperator>(Node(R"(["a"])", "second", 101));
    auto third = std::make_shared<CTableOperator>(Node(R"(["c"])", "third", 102));
    COperator parent(Node(R"(["a"])", "parent", 103));
    parent.children = {first, second, third};

    // An empty column name gives an empty domain, while an unknown name such as "z" below throws.
    EXPECT_TRUE(parent.FindChildDomain("").sources.empty());
    // Both first and second have "a" and third does not, so two sources are expected, in child
    // order.
    const CColumnDomain merged = parent.FindChildDomain("a");
    ASSERT_EQ(merged.sources.size(), 2u);
    EXPECT_EQ(merged.sources[0].table, first->table);
    EXPECT_EQ(merged.sources[1].table, second->table);
    EXPECT_EQ(merged.dictionary, first->table->getDictionaryByName("a"));
    // The merge also changes the later child: second's table now uses first's dictionary for "a",
    // so both tables share one dictionary.
    EXPECT_EQ(second->table->getDictionaryByName("a"), merged.dictionary);
    EXPECT_TRUE(merged.nodeName.empty());
    // With a single matching child nothing is merged, and the domain keeps that child's name.
    EXPECT_EQ(parent.FindChildDomain("c").nodeName, "third");
    EXPECT_THAT([&] { parent.FindChildDomain("z"); },
                ThrowsMessage<std::runtime_error>("COperator parent cannot find column z in childs"));

    COperator leaf(Node("[]", "leaf", 104));
    EXPECT_THAT([&] { leaf.ComputeDomain("a"); },
                ThrowsMessage<std::runtime_error>("COperator::ComputeDomain"));
    EXPECT_EQ(leaf.GetNext(-1), nullptr);
}

TEST(OperatorTest, CheckComputedBlocksCountsAndBlockIds)
{
    COperator op(Node("[]", "dim", 100));
    // No block has been computed yet, so the answer is false rather than an error, although three
    // are expected.
    EXPECT_FALSE(op.CheckComputedBlocks(3, 0));
    op.computedBlocks.resize(3);
    // The block id may equal the number of blocks: 3 of 3 passes, and 4 is the first id refused.
    EXPECT_TRUE(op.CheckComputedBlocks(3, 3));
    EXPECT_THAT(
        [&] { op.CheckComputedBlocks(3, 4); },
        ThrowsMessage<std::runtime_error>("blockid < 0 or blockid > #blocks. [blockid=4]. Node name: dim"));
    EXPECT_THAT([&] { op.CheckComputedBlocks(2, 0); },
                ThrowsMessage<std::runtime_error>(
                    "Number of computed blocks is greater (3) than expected (2). Node name: dim"));
    EXPECT_THAT([&] { op.CheckComputedBlocks(4, 0); },
                ThrowsMessage<std::runtime_error>(
                    "Number of computed blocks is lower (3) than expected (4). Node name: dim"));
}

TEST(OperatorTest, WriteDotListsChildrenFirst)
{
    auto scanNode = Testing::ParseNode(R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[]})", "scan");
    scanNode->id = 100;
    auto scan = std::make_shared<COperator>(scanNode);
    COperator top(Node("[]", "top", 101));
    top.children = {scan};
    std::string dot;
    top.WriteDot(-1, dot);
    // The child's line comes before the parent's, the edge runs from child to parent, and its
    // label is the block id passed to WriteDot.
    EXPECT_EQ(dot, "100[label=\"scan\",fillcolor=gray65];\n101[label=\"top\"];\n100->101[label=\"-1\"];\n");
}

// Adds nothing to its base; it exists so that a lookup by class can either succeed or fail.
class CNamedResource : public CETLResource
{
};

class CEngineStandIn final : public IExecutorEngine
{
public:
    otl_connect* GetConnection() override { return nullptr; }
    otl_connect* GetWriteConnection() override { return nullptr; }
    DatabaseType GetDatabaseType() const override { return DatabaseType::MySQL; }
    // Returned by reference, like the tables and dictionaries below, so code under test sees what
    // a test puts into the members.
    std::map<std::string, std::shared_ptr<CETLResource>>& GetResources() override { return resources; }
    RegisteredTables& GetRegisteredTables() override { return tables; }
    std::shared_ptr<CDictionaryManager> GetDictionaryManager() override { return nullptr; }
    OperatorDictionaries& GetOperatorDictionaries() override { return dictionaries; }
    bool TemporaryTablesAllowed() const override { return false; }
    bool ImprintsEnabled() const override { return false; }
    std::shared_ptr<COperator> CreateOperator(const std::shared_ptr<CPlanNode>&) override { return nullptr; }

    std::map<std::string, std::shared_ptr<CETLResource>> resources;
    RegisteredTables tables;
    OperatorDictionaries dictionaries;
};

TEST(OperatorTest, ResourcesByNameAndClass)
{
    CEngineStandIn engine;
    engine.resources["compare"] = std::make_shared<CETLResource>();
    engine.resources["named"] = std::make_shared<CNamedResource>();
    EXPECT_NE(GetResource<CNamedResource>(engine, "named"), nullptr);
    EXPECT_THAT([&] { GetResource<CNamedResource>(engine, "missing"); },
                ThrowsMessage<std::runtime_error>("cannot find resource 'missing'"));
    // The resource exists but is of the base class, so the conversion fails. Only the start of the
    // message is compared, because the rest depends on how the type name is spelled.
    EXPECT_THAT([&] { GetResource<CNamedResource>(engine, "compare"); },
                ThrowsMessage<std::runtime_error>(
                    testing::StartsWith("cannot convert resource 'compare' to type '")));
}

TEST(OperatorTest, ReplaceDictionaryInRegisteredTables)
{
    CEngineStandIn engine;
    auto op = std::make_shared<CTableOperator>(Node(R"(["a","b"])", "op", 100));
    op->SetEngine(&engine);
    engine.tables[op->table] = 1;
    auto old = op->table->getDictionaryByName("a");
    // Both columns now share one dictionary, so the replacement has to switch every column that
    // uses it, not just the first one found.
    op->table->setDictionaryByName("b", old);
    auto replacement = CreateDictionary(ColumnType::INT64);
    op->ReplaceDictionaryInTables(old, replacement);
    EXPECT_EQ(op->table->getDictionaryByName("a"), replacement);
    EXPECT_EQ(op->table->getDictionaryByName("b"), replacement);
}

TEST(OperatorTest, TimingFunctionsTruncate)
{
    // The CPU clock is divided by 1000 and the wall clock by 1000000. A wall difference of 1999999
    // therefore gives 1, where rounding would give 2.
    EXPECT_EQ(CpuMillisecondsSince(1000, 1000 + 2500000), 2500u);
    EXPECT_EQ(WallMillisecondsSince(5000000, 5000000 + 1999999), 1);
    EXPECT_NO_THROW(TraceOperatorTime(0, " -store: "));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
