/*
 * Pins down the bookkeeping of an accelerator build: the parts with their steps, the data kept per
 * mirror table, and the text helpers for column names and JSON. A context hands out references to
 * parts and mirror data, and the tests go on using them after further calls on the same context,
 * so those references must stay valid. No database is involved.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include "database/mappers/AcceleratorBuildContext.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Accelerator;
using ::testing::ThrowsMessage;

MirrorSourceColumnPtr Column(std::uint64_t index, const std::string& name, const std::string& source)
{
    return std::make_shared<AcceleratorBuildContextMirrorSourceColumn>(index, name, source);
}

TEST(AcceleratorBuildContextTest, StepsDescribeThemselvesAndPartsStayInPlace)
{
    AcceleratorBuildContext partial(true);
    auto& first = partial.AddPart("Computer");
    // A hundred more parts would force a plain vector to move its elements and leave the reference
    // to the first part dangling. The checks on it below need storage that keeps parts where they
    // are.
    for (int i = 0; i < 100; ++i)
        partial.AddPart("Part" + std::to_string(i));
    EXPECT_EQ(first.updateStep.Describe(), "(Computer, Partial, Update)");
    AcceleratorBuildContext full(false);
    EXPECT_EQ(full.AddPart("Computer").insertStep.Describe(), "(Computer, Full, Insert)");
    first.insertStep.SetCounts(3, 2);
    EXPECT_EQ(first.insertStep.GetRowsRead(), 3u);
    // Setting the counts, here 3 rows read, leaves hasData untouched.
    EXPECT_FALSE(first.insertStep.hasData);
}

TEST(AcceleratorBuildContextTest, MirrorDataOfTheComputersTableIgnoresLetterCase)
{
    AcceleratorBuildContext context(true);
    auto& computers = context.GetMirrorData("TBLW_Computers");
    EXPECT_EQ(computers.GetTableName(), "tblw_computers");
    EXPECT_EQ(computers.GetIdColumnName(), "computer_id");
    // Addresses are compared to show that both spellings reach one and the same entry, not two
    // equal ones.
    EXPECT_EQ(&context.GetMirrorData("tblw_computers"), &computers);
    EXPECT_NE(&context.GetMirrorData("tblw_computer"), &computers);
    EXPECT_EQ(context.GetMirrorData("tblw_other").GetTableName(), "");
}

TEST(AcceleratorBuildContextTest, WrittenMirrorColumnsAreRegisteredOncePerTemporaryTable)
{
    AcceleratorBuildContext context(true);
    auto& mirror = context.GetMirrorData("tblw_computers");
    const auto first = Column(0, "FunctionalityProblemsDetails", "FunctionalityProblemsDetails[0].Severity");
    const auto second = Column(1, "FunctionalityProblemsDetails", "FunctionalityProblemsDetails[1].Severity");
    mirror.SetSourceColumns({first, second, Column(2, "FirstIpAddressV4Bin", "FirstIpAddressV4Bin")});
    EXPECT_TRUE(mirror.SetWritenMirrorColumnsAndTempName("tmp_a", {"Unknown"}).empty());
    // A temporary table name may be used again as long as no column was registered under it, and
    // "Unknown" matches none.
    EXPECT_TRUE(mirror.SetWritenMirrorColumnsAndTempName("tmp_a", {"Unknown"}).empty());
    // Two source columns carry this name, yet just the first is registered and receives the
    // temporary table's name; the second keeps an empty one.
    const auto& written = mirror.SetWritenMirrorColumnsAndTempName("tmp_b", {"FunctionalityProblemsDetails"});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], first);
    EXPECT_EQ(first->temporaryTableName, "tmp_b");
    EXPECT_EQ(second->temporaryTableName, "");
    EXPECT_THAT([&] { mirror.SetWritenMirrorColumnsAndTempName("tmp_b", {"FirstIpAddressV4Bin"}); },
                ThrowsMessage<std::runtime_error>(
                    "AcceleratorBuildContextMirrorData::SetWritenMirrorColumnsAndTempName: Temp table "
                    "'tmp_b'name already exists in writen mirror columns"));
    // The name is built from the source path without its brackets and dot, so element [0] gives
    // "Details0Severity" at its end and element [1] would give a different column.
    EXPECT_EQ(GetIsChangedColumnName(*first), "FunctionalityProblemsDetails0SeverityChanged");
    EXPECT_EQ(GetIsChangedColumnDefinition(*Column(2, "FirstIpAddressV4Bin", "FirstIpAddressV4Bin")),
              "FirstIpAddressV4BinChanged BOOLEAN NOT NULL DEFAULT FALSE");
}

TEST(AcceleratorBuildContextTest, CompactJsonIsOneLine)
{
    Json::Value value;
    value["totalTime"] = 12;
    value["changedColumns"].append("a");
    // Keys come out sorted, which is why changedColumns precedes totalTime although it was added
    // later.
    EXPECT_EQ(ToCompactJson(value), "{\"changedColumns\":[\"a\"],\"totalTime\":12}");
}

}  // namespace
