/*
 * Runs the create, index and drop operations of a star schema against a real MySQL scratch
 * database and checks what is left there. Each test that touches the database builds a
 * CSchemaDatabase, makes a schema on its pool from the built-in document or a small one from
 * Document, and then counts tables, indices and rows with plain SQL. The counts are absolute, so
 * they rely on the database starting empty. The last test covers the choice of text per engine and
 * needs no database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>
#include <memory>
#include <string>
#include <vector>

#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlTypes.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/ExistingTables.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/testing/ScratchDatabase.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CScratchDatabase;
using Brix::Testing::QueryText;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// The statement becomes a scalar subquery, so it must return one column and one row and carry no
// closing semicolon. The cast delivers the number as text for std::stoi.
int Count(const std::string& cs, const std::string& sql)
{
    return std::stoi(QueryText(cs, "SELECT CAST((" + sql + ") AS CHAR)"));
}

int TableCount(const std::string& cs)
{
    return Count(cs, "SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE()");
}

// The statistics view has one row per indexed column, so DISTINCT folds a multi-column index into
// one. The table name belongs to the key because two tables may each have an index called IX_a.
int IndexCount(const std::string& cs)
{
    return Count(cs,
                 "SELECT COUNT(DISTINCT TABLE_NAME, INDEX_NAME) FROM information_schema.statistics WHERE "
                 "TABLE_SCHEMA = DATABASE() AND INDEX_NAME <> 'PRIMARY'");
}

// A scratch database with a small pool on it.
struct CSchemaDatabase : Brix::Testing::CPooledScratchDatabase
{
    CSchemaDatabase() : CPooledScratchDatabase("brixstar") {}
    std::shared_ptr<CStarSchema> Schema(const std::string& document)
    {
        return std::make_shared<CStarSchema>(DatabaseType::MySQL, Pool(), document);
    }
};

// A document of tables with the given MySQL create and index texts.
std::string Document(const std::vector<std::pair<std::string, std::string>>& tables)
{
    // Names go into the SQL unquoted, so they must be plain identifiers. The create text holds two
    // statements, and its seed row lets a test tell a committed insert from one that was rolled
    // back.
    Json::Value root;
    root["hash"] = "h";
    for (const auto& [name, index] : tables)
    {
        root["tables"][name]["mysql_create"] =
            "CREATE TABLE " + name + " (a INT, b INT);\n\nINSERT INTO " + name + " VALUES(1, 2);\n";
        root["tables"][name]["mysql_create_index"] = index;
        root["tables"][name]["mysql_delete"] = "DROP TABLE " + name + ";";
    }
    return Json::writeString(Json::StreamWriterBuilder(), root);
}

TEST(StarSchemaOperationsTest, BuiltInTablesAreCreatedIndexedAndDropped)
{
    CSchemaDatabase db;
    const auto schema = db.Schema(GetStarSchemaDocument());
    const auto names = schema->GetTableNames();
    ASSERT_EQ(names.size(), 125u);

    schema->CreateTables(names, false);
    EXPECT_EQ(TableCount(db.Cs()), 125);
    // Indices that exist before CreateIndices runs. The strict comparison with 175 below shows
    // that CreateIndices really added some.
    const int immediate = IndexCount(db.Cs());
    schema->CreateIndices(names);
    EXPECT_EQ(IndexCount(db.Cs()), 175);
    EXPECT_LT(immediate, 175);
    for (const auto& name : names)
    {
        // Searching from position 0 only makes this a prefix test. Each table with this prefix
        // must hold exactly one row with skey 0 after creation.
        if (name.rfind("tbld_", 0) == 0)
        {
            EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM " + name + " WHERE skey = 0"), 1) << name;
        }
    }

    {
        // This connection has auto-commit off, so its reads can hold metadata locks on the tables.
        // The inner scope closes it before DestroyTables, whose DROP TABLE would otherwise wait
        // for those locks.
        otl_connect connection;
        connection.rlogon(db.Cs().c_str(), 0);
        EXPECT_THAT(
            ListMissingTables(connection, DatabaseType::MySQL, {"tbld_cause", "tbld_none", "TBLD_USERNAME"}),
            ElementsAre("tbld_none"));
        EXPECT_TRUE(TableHoldsRows(connection, DatabaseType::MySQL, "tbld_cause"));
        EXPECT_FALSE(TableHoldsRows(connection, DatabaseType::MySQL, "tblf_audit_event"));
    }

    schema->DestroyTables(names);
    EXPECT_EQ(TableCount(db.Cs()), 0);
}

TEST(StarSchemaOperationsTest, UnknownNamesFailAfterTheNamesBeforeThem)
{
    CSchemaDatabase db;
    const auto schema = db.Schema(Document({{"t_b", ""}, {"t_d", ""}}));
    // With t_b and t_d stored, the names fall before, between and after them in sorted order, and
    // t_b_ merely extends a stored name. A lookup that accepts a neighbour or a prefix would fail
    // here.
    for (const char* name : {"t_a", "t_c", "t_e", "t_b_"})
    {
        SCOPED_TRACE(name);
        EXPECT_THAT(
            [&] { schema->CreateTables({name}, false); },
            ThrowsMessage<std::runtime_error>(
                std::string("CStarSchema::CreateTables: The specifyied table does not exist ") + name));
        EXPECT_THAT(
            [&] { schema->DestroyTables({name}); },
            ThrowsMessage<std::runtime_error>(
                std::string("CStarSchema::DestroyTables: The specifyied table does not exist ") + name));
        EXPECT_THAT([&] { schema->CreateIndices({name}); },
                    ThrowsMessage<std::runtime_error>(::testing::EndsWith(std::string(" ") + name)));
    }
    EXPECT_EQ(TableCount(db.Cs()), 0);
    // MySQL commits each DDL statement: the table before the unknown name
    // stays, while its seed row goes with the rolled-back transaction.
    EXPECT_THROW(schema->CreateTables({"t_b", "t_x"}, true), std::runtime_error);
    EXPECT_EQ(TableCount(db.Cs()), 1);
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM t_b"), 0);
}

TEST(StarSchemaOperationsTest, ScriptsRunStatementByStatement)
{
    CSchemaDatabase db;
    // The surplus newlines after the second index of t_one check that blank remainders of a script
    // are not sent as statements.
    const auto schema = db.Schema(
        Document({{"t_one", "CREATE INDEX IX_a ON t_one (a);\nCREATE INDEX IX_b ON t_one (b);\n\n\n"},
                  {"t_two", ""},
                  {"t_bad", "CREATE INDEX IX_a ON t_bad (missing_column);\n"}}));
    // An empty list of names is accepted and creates nothing, as the table count of 2 after the
    // next call confirms.
    schema->CreateTables({}, true);
    schema->CreateTables({"t_one", "t_two"}, true);
    EXPECT_EQ(TableCount(db.Cs()), 2);
    // Both indices come from t_one, created because the flag is true; the empty index text of
    // t_two adds none.
    EXPECT_EQ(IndexCount(db.Cs()), 2);
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM t_one"), 1);

    // A name twice: the second create fails with the database's error.
    EXPECT_THROW(schema->CreateTables({"t_two"}, false), otl_exception);
    // The index script fails: the table stays, without the index.
    EXPECT_THROW(schema->CreateTables({"t_bad"}, true), otl_exception);
    EXPECT_EQ(TableCount(db.Cs()), 3);
    EXPECT_EQ(IndexCount(db.Cs()), 2);

    schema->DestroyTables({"t_one", "t_two", "t_bad"});
    EXPECT_EQ(TableCount(db.Cs()), 0);
    // The name is still in the document, so the lookup succeeds and the error comes from the
    // database, unlike the runtime_error for an unknown name.
    EXPECT_THROW(schema->DestroyTables({"t_one"}), otl_exception);
}

TEST(StarSchemaOperationsTest, EngineChoices)
{
    EXPECT_THAT([] { CreateStreamTokenizer(static_cast<DatabaseType>(2)); },
                ThrowsMessage<std::runtime_error>("CreateStreamTokenizer: Unsupported database type"));
    // All eight texts differ, so picking the wrong engine or the wrong kind of script shows up as
    // a wrong value.
    const StarSchemaTable table{"t", "h", "my", "ms", "myd", "msd", "myi", "msi"};
    EXPECT_EQ(CStarSchema::CreateText(table, DatabaseType::MSSQL), "ms");
    EXPECT_EQ(CStarSchema::CreateIndexText(table, DatabaseType::MySQL), "myi");
    EXPECT_EQ(CStarSchema::DeleteText(table, DatabaseType::MSSQL), "msd");
    EXPECT_THAT([&] { CStarSchema::CreateText(table, static_cast<DatabaseType>(2)); },
                ThrowsMessage<std::runtime_error>("Unknown database type"));
}

}  // namespace
