/*
 * Checks how a star-schema document is parsed, ordered, searched and compared, without a database:
 * every schema here gets a null pool. Comparison tests describe documents as Doc values, which
 * Text turns into JSON and CompareDocs feeds to Compare. The later tests pass raw JSON to the
 * constructor to pin down which absent, converted or malformed values it accepts and which
 * exception it throws for the others.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>
#include <boost/lexical_cast.hpp>
#include <string>
#include <vector>

#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Common::Database::CStarSchemaComparison;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A document: its hash, tables as name=hash, log types and static object
// types as id=hash.
struct Doc
{
    // Equal document hashes end a comparison early, so a case that expects differences needs a
    // hash other than that of the previous document.
    std::string hash;
    std::vector<std::pair<std::string, std::string>> tables;
    std::vector<std::pair<int, std::string>> logs;
    std::vector<std::pair<int, std::string>> statics;

    // An empty list leaves its section out of the JSON altogether instead of writing an empty
    // object, which is how a case gets a document without logs or static objects.
    std::string Text() const
    {
        Json::Value root;
        root["hash"] = hash;
        for (const auto& [name, h] : tables)
        {
            root["tables"][name]["hash"] = h;
            root["tables"][name]["mysql_create"] = "CREATE TABLE " + name + " (a INT);\n";
        }
        for (const auto& [id, h] : logs)
        {
            root["logs"]["L" + std::to_string(id)]["hash"] = h;
            // Log type ids are written as JSON strings, while static object type ids below are
            // written as numbers. The two are read by different rules, and a static id given as a
            // string is rejected.
            root["logs"]["L" + std::to_string(id)]["id"] = std::to_string(id);
        }
        for (const auto& [id, h] : statics)
        {
            root["static_objects"]["S" + std::to_string(id)]["hash"] = h;
            root["static_objects"]["S" + std::to_string(id)]["id"] = id;
        }
        return Json::writeString(Json::StreamWriterBuilder(), root);
    }
};

// The order of the arguments matters: the result describes the step from previous to current, so a
// table found only in current is one to create.
CStarSchemaComparison CompareDocs(const Doc& current, const Doc& previous)
{
    const CStarSchema now(DatabaseType::MySQL, nullptr, current.Text());
    const CStarSchema before(DatabaseType::MySQL, nullptr, previous.Text());
    return now.Compare(before);
}

// The two flags need their own check because they can be set while the lists are empty, as when a
// log type is added.
bool IsEmptyComparison(const CStarSchemaComparison& c)
{
    return c.changedLogTypes.empty() && c.changedStaticObjectTypes.empty() && c.tablesToCreate.empty() &&
           c.tablesToDestroy.empty() && !c.logsChanged && !c.staticObjectsChanged;
}

const Doc kBase{"h1",
                {{"tbld_cause", "a"}, {"tbl_computers_aggr", "b"}, {"tblf_x", "c"}},
                {{5, "a"}, {96, "b"}},
                {{10, "e"}, {11, "b"}}};

TEST(StarSchemaTest, EqualDocumentHashesCompareAsUnchanged)
{
    EXPECT_TRUE(IsEmptyComparison(CompareDocs(kBase, kBase)));
    // Same hash, different content: no entry is looked at.
    Doc other{"h1", {{"tblf_new", "z"}}, {{7, "z"}}, {{20, "z"}}};
    EXPECT_TRUE(IsEmptyComparison(CompareDocs(other, kBase)));
    // Different hash, same entries.
    Doc rehashed = kBase;
    rehashed.hash = "h2";
    EXPECT_TRUE(IsEmptyComparison(CompareDocs(rehashed, kBase)));
    // The built-in document against itself.
    const std::string builtIn = GetStarSchemaDocument();
    EXPECT_TRUE(IsEmptyComparison(CStarSchema(DatabaseType::MySQL, nullptr, builtIn)
                                      .Compare(CStarSchema(DatabaseType::MySQL, nullptr, builtIn))));
}

// Each case changes one aspect of kBase and states the full expected result, so an unwanted side
// effect on another list or flag fails too.
TEST(StarSchemaTest, CompareReportsTablesLogTypesAndStaticObjectTypes)
{
    struct Case
    {
        const char* what;
        Doc current;
        // A table whose hash changed appears in both lists, since it is dropped and created anew;
        // an added table is only here and a removed one only in destroy.
        std::vector<std::string> create;
        std::vector<std::string> destroy;
        // Holds just the types present in both documents with different hashes. An added type such
        // as 122 sets logsChanged but is not listed.
        std::vector<std::int32_t> changedLogs;
        // Set by a changed or an added type. Removal alone leaves it false: dropping 96 from kBase
        // reports nothing.
        bool logsChanged;
        std::vector<std::int32_t> changedStatics;
        // Follows additions as well as changed hashes: replacing type 10 by type 20 sets it with
        // an empty list of changed types.
        bool staticsChanged;
        // The default lets a case leave out the previous document. The last case replaces it with
        // one that lacks both sections, so types 5 and 10 count as added and set both flags.
        Doc previous = kBase;
    };
    const Case cases[] = {
        {"table added",
         {"h2",
          {{"tbld_cause", "a"}, {"tbl_computers_aggr", "b"}, {"tblf_x", "c"}, {"tblf_x_y", "d"}},
          kBase.logs,
          kBase.statics},
         {"tblf_x_y"},
         {},
         {},
         false,
         {},
         false},
        {"table removed",
         {"h2", {{"tbld_cause", "a"}, {"tblf_x", "c"}}, kBase.logs, kBase.statics},
         {},
         {"tbl_computers_aggr"},
         {},
         false,
         {},
         false},
        {"hashes of two tables changed, listed in byte order",
         {"h2",
          {{"tbld_cause", "x"}, {"tbl_computers_aggr", "y"}, {"tblf_x", "c"}},
          kBase.logs,
          kBase.statics},
         {"tbl_computers_aggr", "tbld_cause"},
         {"tbl_computers_aggr", "tbld_cause"},
         {},
         false,
         {},
         false},
        {"log type hash changed",
         {"h2", kBase.tables, {{5, "a"}, {96, "x"}}, kBase.statics},
         {},
         {},
         {96},
         true,
         {},
         false},
        {"log type added",
         {"h2", kBase.tables, {{5, "a"}, {96, "b"}, {122, "n"}}, kBase.statics},
         {},
         {},
         {},
         true,
         {},
         false},
        {"log type removed", {"h2", kBase.tables, {{5, "a"}}, kBase.statics}, {}, {}, {}, false, {}, false},
        {"static object type hash changed",
         {"h2", kBase.tables, kBase.logs, {{10, "e"}, {11, "x"}}},
         {},
         {},
         {},
         false,
         {11},
         true},
        {"static object type added and one removed",
         {"h2", kBase.tables, kBase.logs, {{11, "b"}, {20, "n"}}},
         {},
         {},
         {},
         false,
         {},
         true},
        {"previous document without logs and static objects",
         {"h2", kBase.tables, {{5, "a"}}, {{10, "e"}}},
         {},
         {},
         {},
         true,
         {},
         true,
         Doc{"h1", kBase.tables, {}, {}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = CompareDocs(c.current, c.previous);
        // Comparing vectors also checks the order, which is byte order: tbl_computers_aggr
        // precedes tbld_cause because '_' (0x5F) is less than 'd' (0x64).
        EXPECT_EQ(result.tablesToCreate, c.create);
        EXPECT_EQ(result.tablesToDestroy, c.destroy);
        EXPECT_EQ(result.changedLogTypes, c.changedLogs);
        EXPECT_EQ(result.logsChanged, c.logsChanged);
        EXPECT_EQ(result.changedStaticObjectTypes, c.changedStatics);
        EXPECT_EQ(result.staticObjectsChanged, c.staticsChanged);
    }
}

// Upper case sorts first, a name precedes its own extensions, and the byte 0xC3 counts as 195 and
// goes last. Compared as signed char it would be -61 and move ahead of '_' and 'd'.
TEST(StarSchemaTest, TablesAreKeptInUnsignedByteOrder)
{
    const CStarSchema schema(
        DatabaseType::MySQL, nullptr,
        Doc{"h",
            {{"tbld_cause", ""}, {"tbl_computers_aggr", ""}, {"tbl", ""}, {"tbl\xc3\xa9", ""}, {"Tbl", ""}},
            {},
            {}}
            .Text());
    EXPECT_THAT(schema.GetTableNames(),
                ElementsAre("Tbl", "tbl", "tbl_computers_aggr", "tbld_cause", "tbl\xc3\xa9"));
    // One character short of a stored name must find nothing: the lookup needs the whole name, not
    // a prefix.
    EXPECT_EQ(schema.FindTable("tbld_caus"), nullptr);
    ASSERT_NE(schema.FindTable("tbld_cause"), nullptr);
    EXPECT_EQ(schema.FindTable("tbld_cause")->mysqlCreate, "CREATE TABLE tbld_cause (a INT);\n");
    EXPECT_THAT(CStarSchema(DatabaseType::MySQL, nullptr, "{}").GetTableNames(), IsEmpty());
}

TEST(StarSchemaTest, AbsentTextsReadAsEmpty)
{
    // The table has a create text only, and logs is an explicit null, which must read like the
    // absent static_objects section.
    const CStarSchema schema(DatabaseType::MySQL, nullptr,
                             R"({"tables":{"t":{"mysql_create":"C;\n"}},"logs":null})");
    ASSERT_NE(schema.FindTable("t"), nullptr);
    EXPECT_EQ(schema.FindTable("t")->hash, "");
    EXPECT_EQ(schema.FindTable("t")->mysqlCreateIndex, "");
    EXPECT_EQ(schema.FindTable("t")->mssqlCreateIndex, "");
    EXPECT_EQ(schema.GetHash(), "");
    EXPECT_THAT(schema.GetLogs(), IsEmpty());
    EXPECT_THAT(schema.GetStaticObjects(), IsEmpty());
}

// The id is pasted in as raw JSON, so the caller decides its type: with quotes it is a string,
// without them a number or null.
std::string WithLogId(const std::string& id)
{
    return R"({"hash":"h","logs":{"X":{"hash":"a","id":)" + id + "}}}";
}

// An empty id leaves the member out, which tests a missing id rather than an empty string.
std::string WithStaticId(const std::string& id)
{
    return R"({"hash":"h","static_objects":{"X":{"hash":"a")" + (id.empty() ? "" : ",\"id\":" + id) + "}}}";
}

TEST(StarSchemaTest, IdForms)
{
    // Log type ids are converted from text, so a string and a number give the same result and a
    // leading plus sign is allowed. The lowest value is spelled as a subtraction because
    // 2147483648 does not fit an int literal.
    const std::pair<const char*, std::int32_t> logIds[] = {
        {R"("96")", 96}, {"96", 96}, {R"("+96")", 96}, {R"("-2147483648")", -2147483647 - 1}};
    for (const auto& [id, expected] : logIds)
    {
        SCOPED_TRACE(id);
        const CStarSchema schema(DatabaseType::MySQL, nullptr, WithLogId(id));
        ASSERT_EQ(schema.GetLogs().size(), 1u);
        EXPECT_EQ(schema.GetLogs()[0].logType, expected);
    }
    // The whole text must be a number: empty text, a leading space, a trailing letter and a value
    // one above the 32-bit maximum all fail. JsonCpp turns null into empty text, so it fails the
    // same way.
    for (const char* id : {R"("")", R"(" 96")", R"("96a")", R"("2147483648")", "null"})
    {
        SCOPED_TRACE(id);
        EXPECT_THROW(CStarSchema(DatabaseType::MySQL, nullptr, WithLogId(id)), boost::bad_lexical_cast);
    }

    // Static ids follow JsonCpp's integer conversion instead: a missing id becomes 0, 30.7 loses
    // its fraction and true becomes 1.
    const std::pair<std::string, std::int32_t> staticIds[] = {{"30", 30}, {"", 0}, {"30.7", 30}, {"true", 1}};
    for (const auto& [id, expected] : staticIds)
    {
        SCOPED_TRACE(id);
        const CStarSchema schema(DatabaseType::MySQL, nullptr, WithStaticId(id));
        ASSERT_EQ(schema.GetStaticObjects().size(), 1u);
        EXPECT_EQ(schema.GetStaticObjects()[0].staticObjectType, expected);
    }
    // The same conversion refuses strings, even numeric ones, as well as arrays and numbers beyond
    // the 32-bit range.
    for (const char* id : {R"("30")", "[30]", "2147483648"})
    {
        SCOPED_TRACE(id);
        EXPECT_THROW(CStarSchema(DatabaseType::MySQL, nullptr, WithStaticId(id)), Json::Exception);
    }
}

// Text that cannot be parsed gives a runtime_error with the schema's own message. Valid JSON of
// the wrong shape gives a Json::Exception, whether the mismatch is in a script text, a table entry
// or the root.
TEST(StarSchemaTest, MalformedDocumentsFailConstruction)
{
    EXPECT_THAT([] { CStarSchema(DatabaseType::MySQL, nullptr, "{\"tables\": {"); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "CStarSchema: stored star-schema document is not valid JSON"));
    EXPECT_THROW(CStarSchema(DatabaseType::MySQL, nullptr, R"({"tables":{"t":{"mysql_create":[1]}}})"),
                 Json::Exception);
    EXPECT_THROW(CStarSchema(DatabaseType::MySQL, nullptr, R"({"tables":{"t":5}})"), Json::Exception);
    EXPECT_THROW(CStarSchema(DatabaseType::MySQL, nullptr, "[1]"), Json::Exception);
}

}  // namespace
