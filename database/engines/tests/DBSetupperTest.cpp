/*
 * Starts the database setupper against MySQL databases built for each case and checks what a start
 * leaves behind: its log lines, the records in tbl_key_value_pairs, the tables, indices and
 * routines in the catalogue, or the exception it ends with. Most tests begin with one good start
 * that writes the records, then age a record or drop an object, clear the log and start again, so
 * that the second start has to detect the difference. The log is shared by the whole process,
 * which is why it is cleared just before a start whose lines are compared. Small helpers wrap the
 * SQL for reading records and counting catalogue entries, and recording mappers stand in for the
 * ETL in the last test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "database/cleanup/ConditionFromText.h"
#include "database/engines/DBSetuppers.h"
#include "database/engines/tests/EngineTestSupport.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/UpgradeLogMapper.h"
#include "database/logs/CompressedBlob.h"
#include "database/logupgrade/interfaces/LogUpgradeFuncs.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/routines/RoutineScripts.h"
#include "database/setup/upgrade/DBSetupperBase.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/transactions/Transaction.h"

namespace
{
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CDBSetupperBase;
using Brix::Testing::CBuiltDatabase;
using Brix::Testing::DatabaseLog;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryLong;
using Brix::Testing::QueryText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

const std::string kPrefix = "CDBSetupperBase::PerformUpgradeIfNecessary: ";

std::string Record(const std::string& cs, const std::string& key)
{
    // The key is pasted into the statement unescaped, so it has to be a plain literal without
    // quotes. The cast turns the stored value into text for QueryText.
    return QueryText(
        cs, "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = '" + key + "'");
}

int Count(const std::string& cs, const std::string& sql)
{
    // The statement becomes a scalar subquery, so it must give one row with one column and carry
    // no closing semicolon. The number travels as text, and std::stoi throws if that text does not
    // start with a number.
    return std::stoi(QueryText(cs, "SELECT CAST((" + sql + ") AS CHAR)"));
}

// The set-up's own lines, in the order written.
std::vector<std::string> SetupLines()
{
    std::vector<std::string> lines;
    // Lines without the prefix come from other code and are skipped. Whatever the log puts before
    // the prefix is cut off together with it, so the tests compare the bare messages.
    for (const auto& line : DatabaseLog()->Lines())
        if (line.find(kPrefix) != std::string::npos)
            lines.push_back(line.substr(line.find(kPrefix) + kPrefix.size()));
    return lines;
}

// The built database has its tables and routines but none of the set-up's records yet, which is
// what makes the first start a clean installation.
TEST(DBSetupperTest, CleanInstallationWritesTheRecordsAndLeavesTheRoutines)
{
    CBuiltDatabase db("brixsetup_clean");
    // Dropped before the start so that its absence afterwards shows that the start did not run the
    // routine script.
    ExecuteOn(db.Cs(), "DROP PROCEDURE usp_wakeup_get");
    DatabaseLog()->Clear();
    db.setupper->PerformUpgradeIfNecessary(nullptr);

    EXPECT_THAT(SetupLines(), ElementsAre("Checking if ETL DB is required", "Clean installation"));
    const std::string& script = Brix::Database::Routines::GetMySqlRoutineScript();
    // The stored script is the program's, byte for byte.
    EXPECT_EQ(
        QueryLong(db.Cs(), "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'db_schema_code'"),
        script);
    EXPECT_EQ(
        QueryLong(db.Cs(), "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'db_starschema'"),
        Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::GetStarSchemaDocument());
    // The read schema of the running version, with its built-in factories.
    Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CDataSchema readSchema(
        Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
    // The expected text is serialized from a schema loaded here in the same way, so the test
    // follows the generated factories when they change.
    Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CDataSchemaGenerated::Load(readSchema);
    EXPECT_EQ(
        QueryLong(db.Cs(), "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'db_readschema'"),
        readSchema.Serialize());
    // The record holds the program's database version as text, the same number that
    // GetDatabaseVersion returns in a later test.
    EXPECT_EQ(Record(db.Cs(), "db_starschema_prevdb_version"), "13104");
    // The four are db_schema_code, db_starschema, db_readschema and db_starschema_prevdb_version,
    // each read above. The server_settings row is not written by this step and is kept out of the
    // count.
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key <> 'server_settings'"),
              4);
    // Routines are left alone on a clean installation.
    EXPECT_EQ(Count(db.Cs(),
                    "SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_SCHEMA = DATABASE() "
                    "AND ROUTINE_NAME = 'usp_wakeup_get'"),
              0);

    // A second start with the same program changes nothing.
    DatabaseLog()->Clear();
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    // The stored document now equals the program's, so the start takes the short path. The count
    // below shows that it added no record.
    EXPECT_THAT(SetupLines(), ElementsAre("Checking if ETL DB is required",
                                          "Starschema is same. No ETL upgrade required."));
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key <> 'server_settings'"),
              4);
}

// The mark is put in place before the first start, so the two conditions meet: no records of an
// earlier start, and a request to rebuild.
TEST(DBSetupperTest, RepairMarkRebuildsTheRoutinesOnACleanInstallation)
{
    CBuiltDatabase db("brixsetup_repair");
    ExecuteOn(db.Cs(),
              "INSERT INTO tbl_key_value_pairs VALUES ('db_starschema_prevdb_version', 'repair_me')");
    ExecuteOn(db.Cs(), "DROP PROCEDURE usp_wakeup_get");
    // A routine the script does not create. It can go away only if the rebuild drops what the
    // catalogue lists, not just what the script names.
    ExecuteOn(db.Cs(), "CREATE PROCEDURE usp_stray() BEGIN SELECT 1; END");
    DatabaseLog()->Clear();
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    EXPECT_THAT(
        SetupLines(),
        ElementsAre("Checking if ETL DB is required", "Clean installation",
                    "Clean installation with repair before startup! Views and procedures might be missing "
                    "so rebuilding",
                    "Going to drop all routines and views and recreate.", "Routines and views recreated."));
    // Two names and one hit: usp_wakeup_get is back from the script and usp_stray is gone.
    EXPECT_EQ(Count(db.Cs(),
                    "SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_SCHEMA = DATABASE() "
                    "AND ROUTINE_NAME IN ('usp_wakeup_get', 'usp_stray')"),
              1);
    // The version has replaced the mark, so the next start does not find it and does not repair
    // again.
    EXPECT_EQ(Record(db.Cs(), "db_starschema_prevdb_version"), "13104");
}

TEST(DBSetupperTest, RepairMarkMustMatchExactly)
{
    // MySQL collations that ignore case and trailing spaces would treat both variants as equal to
    // the mark. Expecting no rebuild here pins the comparison to the exact characters.
    for (const char* mark : {"repair_me ", "REPAIR_ME"})
    {
        SCOPED_TRACE(mark);
        // Built anew in each round, because a start writes its records and the next one would no
        // longer be a clean installation.
        CBuiltDatabase db("brixsetup_mark");
        ExecuteOn(db.Cs(),
                  std::string("INSERT INTO tbl_key_value_pairs VALUES ('db_starschema_prevdb_version', '") +
                      mark + "')");
        DatabaseLog()->Clear();
        db.setupper->PerformUpgradeIfNecessary(nullptr);
        EXPECT_THAT(SetupLines(), ElementsAre("Checking if ETL DB is required", "Clean installation"));
    }
}

// Here the star schema is current and just the stored routine script differs, so the start
// rebuilds the routines without touching the tables.
TEST(DBSetupperTest, ChangedRoutineScriptRecreatesRoutinesAndRewritesTheRecords)
{
    CBuiltDatabase db("brixsetup_code");
    // Needed first: the UPDATE below changes an existing row and would match nothing before a
    // start has written the records.
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    ExecuteOn(db.Cs(),
              "UPDATE tbl_key_value_pairs SET pair_value = 'an older script' WHERE pair_key = "
              "'db_schema_code'");
    // Makes the rebuild visible in the catalogue; without the drop the routine would be there
    // whether or not the script ran.
    ExecuteOn(db.Cs(), "DROP PROCEDURE usp_wakeup_set");
    DatabaseLog()->Clear();
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    // No clean installation is reported, because the records of the first start exist. The last
    // line appears after the routines have been recreated.
    EXPECT_THAT(SetupLines(), ElementsAre("Checking if ETL DB is required",
                                          "Going to drop all routines and views and recreate.",
                                          "Routines and views recreated.", "Finished successfully."));
    EXPECT_EQ(
        QueryLong(db.Cs(), "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'db_schema_code'"),
        Brix::Database::Routines::GetMySqlRoutineScript());
    EXPECT_EQ(Count(db.Cs(),
                    "SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_SCHEMA = DATABASE() "
                    "AND ROUTINE_NAME = 'usp_wakeup_set'"),
              1);
}

// The value as a hexadecimal literal, so that any bytes can be stored.
std::string Hex(const std::string& value)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text = "UNHEX('";
    // The loop variable is unsigned so that bytes from 0x80 up give an index from 0 to 15 after
    // the shift instead of a negative one. The letter J is 0x4A: 0x4A >> 4 is 4 and 0x4A & 15 is
    // 10, which appends "4A".
    for (const unsigned char c : value)
        text += {digits[c >> 4], digits[c & 15]};
    return text + "')";
}

void StoreStarSchema(const std::string& cs, const std::string& document)
{
    // An UPDATE, so the record must already exist; the tests run one start before calling this.
    ExecuteOn(cs, "UPDATE tbl_key_value_pairs SET pair_value = " + Hex(document) +
                      " WHERE pair_key = 'db_starschema'");
}

std::string StoredStarSchema(const std::string& cs)
{
    return QueryLong(cs, "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'db_starschema'");
}

int IndexCount(const std::string& cs, const std::string& table)
{
    // information_schema.statistics has one row per indexed column, so an index over two columns
    // would count twice without DISTINCT. The primary key is left out, which leaves the secondary
    // indices.
    return Count(cs,
                 "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.statistics WHERE TABLE_SCHEMA = "
                 "DATABASE() AND INDEX_NAME <> 'PRIMARY' AND TABLE_NAME = '" +
                     table + "'");
}

// A stored document with an empty list of log types describes no earlier tables to carry over, so
// the start treats the star schema as new even though the other records exist.
TEST(DBSetupperTest, MinimalStoredStarSchemaIsSetUpAsOnANewDatabase)
{
    CBuiltDatabase db("brixsetup_minimal");
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    StoreStarSchema(db.Cs(), "{\"starschema\":{\"logtypes\":[]}}");
    // With these two tables gone and the others still in place, the log line below shows that just
    // the missing tables are created.
    ExecuteOn(db.Cs(), "DROP TABLE tblf_audit_event");
    ExecuteOn(db.Cs(), "DROP TABLE tbld_cause");
    DatabaseLog()->Clear();
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    EXPECT_THAT(SetupLines(),
                ElementsAre("Checking if ETL DB is required", "Clean installation of the star schema",
                            "Going to create tables: tbld_cause tblf_audit_event", "Tables created."));
    EXPECT_EQ(StoredStarSchema(db.Cs()),
              Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::GetStarSchemaDocument());
    // The created table has its secondary indices as well, not only its columns.
    EXPECT_EQ(IndexCount(db.Cs(), "tblf_audit_event"), 3);
    // Creating tbld_cause also puts in its row with key 0; an empty table would fail here.
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbld_cause WHERE skey = 0"), 1);

    DatabaseLog()->Clear();
    // The program's document was stored by the previous start, so this one finds nothing left to
    // do.
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    EXPECT_THAT(SetupLines(), ElementsAre("Checking if ETL DB is required",
                                          "Starschema is same. No ETL upgrade required."));
}

// Declared ahead because the next test uses it before its definition further down.
std::string Records(const std::string& cs);

// A changed star schema means that logs have to be carried over, which needs both ETL mappers. The
// test shows that a missing one is noticed before tables or records are touched.
TEST(DBSetupperTest, ChangedStarSchemaWithoutTheEtlMappersStopsTheStartBeforeAnyChange)
{
    CBuiltDatabase db("brixsetup_changed");
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    namespace LogMappers = Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
    // GetMapper hands out a general mapper pointer; the cast gives an empty pointer if the object
    // is of another type.
    const auto upgradeLogMapper = std::dynamic_pointer_cast<LogMappers::IUpgradeLogMapper>(
        db.builder->GetMapper(Brix::Common::Database::MapperType::UpgradeLogMapper));
    const auto clients = std::dynamic_pointer_cast<Brix::Common::Database::IETLClientsMapper>(
        db.builder->GetMapper(Brix::Common::Database::MapperType::ETLClientsMapper));
    // An empty pointer would turn the case without a log mapper into a second case without a
    // clients mapper, and it would fail with the other message.
    ASSERT_TRUE(clients);
    // Setuppers that lack one of the ETL mappers that carry the logs over.
    const auto setupper = [&](std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClients)
    {
        // The log mapper is an empty weak pointer in each case. When the clients mapper is missing
        // too, the error names the clients mapper, so that one is checked first.
        return std::make_shared<Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper::CDBSetupper>(
            db.pool, DatabaseType::MySQL, upgradeLogMapper, std::move(etlClients),
            std::weak_ptr<Brix::Common::Database::IETLLogMapper>(),
            std::make_shared<LogMappers::CLogUpgradeFuncs>());
    };
    // The stored document of an earlier server whose audit table differed.
    Json::Value old;
    // Starting from the program's own document and altering hashes keeps everything else equal, so
    // the audit event is the one difference the start can find.
    std::istringstream input(
        Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::GetStarSchemaDocument());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), input, &old, nullptr));
    // The change is made at three levels, for the document, the table and the log, so that the
    // stored document is consistent about what differs.
    old["hash"] = "an older document";
    old["tables"]["tblf_audit_event"]["hash"] = "older";
    old["logs"]["AUDIT_EVENT"]["hash"] = "older";
    const std::string stored = Json::writeString(Json::StreamWriterBuilder(), old);

    struct Case
    {
        const char* what;
        std::string document;
        std::weak_ptr<Brix::Common::Database::IETLClientsMapper> clients;
        // Compared for equality with the whole message, including the prefix where the set-up
        // itself throws.
        std::string error;
    };
    // The last case has no mappers either, yet it expects the parsing error: the stored document
    // is read before the mappers are looked at.
    const Case cases[] = {
        {"no mapper", stored, {}, kPrefix + "The ETL clients mapper does not exist. Nothing was changed."},
        {"no log mapper", stored, clients,
         kPrefix + "The ETL log mapper does not exist. Nothing was changed."},
        {"stored document is not JSON",
         "{\"hash\": ",
         {},
         "CStarSchema: stored star-schema document is not valid JSON"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoreStarSchema(db.Cs(), c.document);
        // One known row is left in the table. If the start had rebuilt the table, the row would be
        // gone and the count below would be 0.
        ExecuteOn(db.Cs(), "DELETE FROM tblf_audit_event");
        ExecuteOn(db.Cs(), "INSERT INTO tblf_audit_event (CSN, sequence_no) VALUES (7, 1)");
        // Taken after the document is stored, so the snapshot includes the aged record that must
        // survive the refused start.
        const std::string before = Records(db.Cs());
        EXPECT_THAT([&] { setupper(c.clients)->PerformUpgradeIfNecessary(nullptr); },
                    ThrowsMessage<std::runtime_error>(c.error));
        EXPECT_EQ(Records(db.Cs()), before);
        EXPECT_EQ(IndexCount(db.Cs(), "tblf_audit_event"), 3);
        EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tblf_audit_event"), 1);
    }
}

// The MySQL setupper with a routine script that breaks half-way: the
// statements before the broken one are run, the rest are not.
class CHalfWayFailingSetupper : public Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper::CDBSetupper
{
public:
    using CDBSetupper::CDBSetupper;
    // Replaces the script the set-up would run. The broken statement goes in front of the script's
    // comment for usp_wakeup_get, so what comes earlier still runs.
    std::string GetSchemaCode() override
    {
        std::string script = Brix::Database::Routines::GetMySqlRoutineScript();
        const auto middle = script.find("-- usp_wakeup_get");
        // If the comment line were renamed, insert would throw std::out_of_range for npos, and the
        // test would take that for the failure it expects. This check makes such a change show up
        // as its own failure.
        EXPECT_NE(middle, std::string::npos);
        return script.insert(middle, "SELEC broken;\n");
    }
};

std::string Records(const std::string& cs)
{
    // HEX turns values with arbitrary bytes into plain text, and the order by key makes two
    // snapshots comparable as strings.
    return QueryText(cs,
                     "SELECT GROUP_CONCAT(pair_key, '=', HEX(pair_value) ORDER BY pair_key SEPARATOR ' ') "
                     "FROM tbl_key_value_pairs");
}

int RoutineCount(const std::string& cs, const std::string& name)
{
    // Procedures and functions are both listed in information_schema.routines, so the name may be
    // of either kind; views are not found here.
    return Count(cs,
                 "SELECT COUNT(*) FROM information_schema.routines WHERE ROUTINE_SCHEMA = DATABASE() AND "
                 "ROUTINE_NAME = '" +
                     name + "'");
}

// MySQL commits implicitly at CREATE and DROP statements, so a failed rebuild cannot be rolled
// back. What protects the database is that the records are written after the rebuild, so the next
// start still sees the old script and tries again.
TEST(DBSetupperTest, ARoutineRebuildThatFailsHalfWayLeavesTheRecordsAsTheyWere)
{
    CBuiltDatabase db("brixsetup_halfway");
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    ExecuteOn(
        db.Cs(),
        "UPDATE tbl_key_value_pairs SET pair_value = 'an older script' WHERE pair_key = 'db_schema_code'");
    // The version is aged too, so that a start that wrote it before finishing the rebuild would be
    // caught.
    ExecuteOn(db.Cs(),
              "UPDATE tbl_key_value_pairs SET pair_value = '13000' WHERE pair_key = "
              "'db_starschema_prevdb_version'");
    const std::string before = Records(db.Cs());

    // Both ETL mappers are empty. That does not stop this start, because the stored star schema
    // equals the program's and no logs have to be carried over.
    CHalfWayFailingSetupper failing(
        db.pool, DatabaseType::MySQL,
        std::dynamic_pointer_cast<
            Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>(
            db.builder->GetMapper(Brix::Common::Database::MapperType::UpgradeLogMapper)),
        {}, {},
        std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs>());
    DatabaseLog()->Clear();
    EXPECT_THROW(failing.PerformUpgradeIfNecessary(nullptr), std::exception);
    // The line about recreated routines is missing, since the exception leaves the start in the
    // middle of the script.
    EXPECT_THAT(SetupLines(), ElementsAre("Checking if ETL DB is required",
                                          "Going to drop all routines and views and recreate."));
    // Half-way: the routines before the broken statement were made again, the
    // later ones were not; the records still describe the older program.
    EXPECT_EQ(RoutineCount(db.Cs(), "ufn_uuid_str_to_binary"), 1);
    EXPECT_EQ(RoutineCount(db.Cs(), "usp_wakeup_get"), 0);
    EXPECT_EQ(Records(db.Cs()), before);
    EXPECT_EQ(Record(db.Cs(), "db_starschema_prevdb_version"), "13000");

    // The next start with the program's script finishes the rebuild.
    db.setupper->PerformUpgradeIfNecessary(nullptr);
    // The stored script is still the older one, so this start drops what the failed one left and
    // runs the whole script.
    EXPECT_EQ(RoutineCount(db.Cs(), "usp_wakeup_get"), 1);
    EXPECT_EQ(Record(db.Cs(), "db_starschema_prevdb_version"), "13104");
}

// The version is compared before the records are examined, so a database of another version is
// left as it was found.
TEST(DBSetupperTest, OtherVersionsAreRefusedBeforeAnythingChanges)
{
    // Each setup statement changes the version table of a fresh database. In the second case no
    // finished row is left, and the version then reads as 0.
    const struct
    {
        const char* setup;
        const char* message;
    } cases[] = {
        {"UPDATE tbl_database_version SET target_version = 13000",
         "Database version mismatch, expected 13104 got 13000"},
        {"UPDATE tbl_database_version SET process_finished = NULL",
         "Database version mismatch, expected 13104 got 0"},
        // Only the finished row with the highest id counts.
        {"INSERT INTO tbl_database_version (target_version, process_finished) VALUES (13200, NOW())",
         "Database version mismatch, expected 13104 got 13200"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        CBuiltDatabase db("brixsetup_version");
        ExecuteOn(db.Cs(), c.setup);
        EXPECT_THAT([&] { db.setupper->PerformUpgradeIfNecessary(nullptr); },
                    ThrowsMessage<std::runtime_error>(c.message));
        // No start has succeeded on this database, so a record found here could only come from the
        // refused one.
        EXPECT_EQ(
            Count(db.Cs(), "SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key <> 'server_settings'"),
            0);
    }
    CBuiltDatabase db("brixsetup_version_ok");
    // The added row has no finish time, so it is passed over and the finished row with 13104 still
    // decides.
    ExecuteOn(db.Cs(),
              "INSERT INTO tbl_database_version (target_version, process_finished) VALUES (13000, NULL)");
    EXPECT_NO_THROW(db.setupper->PerformUpgradeIfNecessary(nullptr));
}

TEST(DBSetupperTest, KeyValueRecordsReadEmptyWhenMissingAndUpdateInPlace)
{
    CBuiltDatabase db("brixsetup_kv");
    for (const auto type : {DatabaseType::MySQL})
    {
        {
            CTransaction transaction(db.pool, "test");
            // A missing key and a key stored with an empty value both read as an empty string, so
            // a caller cannot tell them apart from the result.
            EXPECT_EQ(CDBSetupperBase::GetKeyValue(transaction, type, "missing"), "");
            CDBSetupperBase::SetKeyValue(transaction, type, "empty", "");
            CDBSetupperBase::SetKeyValue(transaction, type, "k", "first");
            // The second call for the same key has to replace the first value. The read below
            // expects "second", and the count after the loop expects a single row.
            CDBSetupperBase::SetKeyValue(transaction, type, "k", "second");
            transaction.Commit();
        }
        // Read in a new transaction after the first one was committed and closed, so the values
        // come from the database and not from uncommitted state.
        CTransaction transaction(db.pool, "test");
        EXPECT_EQ(CDBSetupperBase::GetKeyValue(transaction, type, "empty"), "");
        EXPECT_EQ(CDBSetupperBase::GetKeyValue(transaction, type, "k"), "second");
    }
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_key_value_pairs WHERE pair_key = 'k'"), 1);
    // Values far beyond one read piece come back whole.
    std::string large;
    // Numbered lines make every stretch of the text different, so a piece that is lost, repeated
    // or swapped changes the result. The loop stops with the first line that brings the size to
    // 300000 bytes or more.
    for (int i = 0; large.size() < 300000; ++i)
        large += "line " + std::to_string(i) + "\n";
    {
        CTransaction transaction(db.pool, "test");
        CDBSetupperBase::SetKeyValue(transaction, DatabaseType::MySQL, "large", large);
        transaction.Commit();
    }
    CTransaction transaction(db.pool, "test");
    EXPECT_EQ(CDBSetupperBase::GetKeyValue(transaction, DatabaseType::MySQL, "large"), large);
}

TEST(DBSetupperTest, CatalogueOperationsCountListAndDropTheRoutines)
{
    // The script's views need the installed tables; its routines are dropped first.
    CBuiltDatabase db("brixsetup_catalogue");
    db.setupper->DeleteAllProceduresViewsFunctions();
    EXPECT_EQ(db.setupper->GetNumberOfProceduresViewsFunctions(), 0);
    EXPECT_TRUE(db.setupper->GetNamesOfProceduresViewsFunctions().empty());
    // With nothing left in the catalogue, dropping everything is a no-op and must not be an error.
    EXPECT_NO_THROW(db.setupper->DeleteAllProceduresViewsFunctions());

    db.setupper->CreateProceduresViewsFunctions();
    ExecuteOn(db.Cs(), "CREATE VIEW vw_b AS SELECT 1 AS a");
    // Inside a quoted MySQL identifier a doubled backtick stands for one, so the view's name is
    // vw_a`q. The drop below succeeds only if the setupper quotes names in the same way.
    ExecuteOn(db.Cs(), "CREATE VIEW `vw_a``q` AS SELECT 1 AS a");
    const auto names = db.setupper->GetNamesOfProceduresViewsFunctions();
    // The list mixes routines and views, and it has to be in order as a whole, not just within
    // each kind.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(static_cast<int>(names.size()), db.setupper->GetNumberOfProceduresViewsFunctions());
    EXPECT_NE(std::find(names.begin(), names.end(), "vw_a`q"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "usp_wakeup_get"), names.end());
    db.setupper->DeleteAllProceduresViewsFunctions();
    EXPECT_EQ(db.setupper->GetNumberOfProceduresViewsFunctions(), 0);
    // The stored script is compared with this text to detect a change, so two calls must give the
    // same text or each start would rebuild.
    EXPECT_EQ(db.setupper->GetSchemaCode(), db.setupper->GetSchemaCode());
    EXPECT_EQ(db.setupper->GetDatabaseVersion(), 13104);
    EXPECT_EQ(db.setupper->GetMapperType(), 320);
}

TEST(DBSetupperTest, RoutineScriptRunsAgainAndAFailingObjectStopsTheRun)
{
    CBuiltDatabase db("brixsetup_rerun");
    // The names left by the installation are the reference: running the script on an emptied
    // catalogue has to bring back the same list.
    const auto installed = db.setupper->GetNamesOfProceduresViewsFunctions();
    db.setupper->DeleteAllProceduresViewsFunctions();
    db.setupper->CreateProceduresViewsFunctions();
    EXPECT_EQ(db.setupper->GetNamesOfProceduresViewsFunctions(), installed);

    // A view over a table that is gone fails with the engine's error; the
    // run stops there and the version records stay as they were.
    const auto versions = Count(db.Cs(), "SELECT COUNT(*) FROM tbl_database_version");
    // A view of the script reads this table. MySQL checks the tables of a view when it is created,
    // so the missing table makes that statement fail.
    ExecuteOn(db.Cs(), "DROP TABLE tbl_policies");
    db.setupper->DeleteAllProceduresViewsFunctions();
    EXPECT_THAT([&] { db.setupper->CreateProceduresViewsFunctions(); },
                ::testing::Throws<std::exception>(
                    ::testing::Property(&std::exception::what, ::testing::HasSubstr("tbl_policies"))));
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_database_version"), versions);
    // The view that failed is absent, and so is usp_load_server_info, which shows that the run
    // does not skip the broken object and go on.
    const auto left = db.setupper->GetNamesOfProceduresViewsFunctions();
    EXPECT_EQ(std::find(left.begin(), left.end(), "vw_policies"), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), "usp_load_server_info"), left.end());
}

TEST(DBSetupperTest, SqlServerStatementTexts)
{
    // Checked as text, so no SQL Server is needed. The comparison is exact, down to the double
    // space before ROUTINE_SCHEMA.
    const auto& s = Brix::Database::Engines::MsSqlSetupperStatements();
    EXPECT_STREQ(s.procedures,
                 "select ROUTINE_NAME from information_schema.routines WHERE ROUTINE_TYPE = "
                 "'PROCEDURE' AND  ROUTINE_SCHEMA='dbo';");
    EXPECT_STREQ(s.functions,
                 "select ROUTINE_NAME from information_schema.routines WHERE ROUTINE_TYPE = "
                 "'FUNCTION' AND  ROUTINE_SCHEMA='dbo';");
    EXPECT_STREQ(s.views, "select TABLE_NAME from information_schema.views WHERE TABLE_SCHEMA='dbo';");
    // The placeholder %1% takes the name of the object to drop. The names are qualified with dbo,
    // the same schema that the listing statements filter on.
    EXPECT_STREQ(s.dropView, "DROP VIEW dbo.%1%");
    EXPECT_STREQ(s.dropFunction, "DROP FUNCTION dbo.%1%");
    EXPECT_STREQ(s.dropProcedure, "DROP PROCEDURE dbo.%1%");
    EXPECT_STREQ(s.countRoutines,
                 "SELECT count(*) from information_schema.routines WHERE ROUTINE_SCHEMA='dbo'");
    EXPECT_STREQ(s.countViews, "SELECT count(*) from information_schema.views WHERE TABLE_SCHEMA='dbo'");
    EXPECT_STREQ(s.routineNames,
                 "SELECT routine_name from information_schema.routines WHERE ROUTINE_SCHEMA='dbo'");
    EXPECT_STREQ(s.viewNames, "SELECT table_name from information_schema.views WHERE TABLE_SCHEMA='dbo'");
    // MySQL has no dbo schema: the listing uses the connection's current database, and the drop
    // names the view without a schema.
    const auto& m = Brix::Database::Engines::MySqlSetupperStatements();
    EXPECT_STREQ(m.views, "SELECT TABLE_NAME FROM information_schema.views WHERE TABLE_SCHEMA = Database();");
    EXPECT_STREQ(m.dropView, "DROP VIEW %1%");
}

// The log ETL of an upgrade, in place of the real one: records what reaches it.
class CRecordingClients : public Brix::Common::Database::IETLClientsMapper
{
public:
    std::int32_t GetMapperType() override { return 312; }
    bool Update(const Brix::Common::Database::LogTypeComputerIds&) override { return true; }
    void SetTranslator(const std::shared_ptr<Brix::Common::Kernel::ITranslator>&) override {}
    bool UpdateAll() override
    {
        // Counted so that the test can tell a start that never reached the ETL from one that
        // called it exactly once.
        ++updates;
        return true;
    }
    int updates = 0;
};

// Keeps each row it is given, by log type, and writes nothing to the database. Rows that arrive
// twice make the list longer than the source, and rows out of order show up when compared by
// position.
class CRecordingLogEtl : public Brix::Common::Database::IETLLogMapper
{
public:
    std::int32_t GetMapperType() override { return 313; }
    std::vector<Brix::Common::Database::ProcessedLogSource> ProcessETLData(
        Brix::Common::Database::SerializedRowsByLogType& rows,
        const std::shared_ptr<Brix::Common::Kernel::ITranslator>&,
        const Brix::Common::Database::ETLProcessOptions&) override
    {
        // Appended rather than assigned, because the rows of one log type may arrive over several
        // calls.
        for (const auto& [logType, list] : rows)
            received[logType].insert(received[logType].end(), list.begin(), list.end());
        return {};
    }
    std::map<std::int32_t, std::int64_t> GetKeyframeNumbers(const std::string&) override { return {}; }
    void TrimTableChanges() override {}
    Brix::Common::Database::SerializedRowsByLogType received;
};

// The exported configuration read from its old table by a factory the test
// stores as the read schema of the earlier version; its configuration value
// (symbol 1892) is the one the data upgrade compresses. "A.gate" is a
// column the old table gains only after the first attempt.
Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CDataSchema::SelectFactory
ExportedConfigurationFactory()
{
    namespace LogMappers = Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
    // Returns a function that builds a new select for each row creator, the form in which the
    // schema registers its factories.
    return [](LogMappers::CDataSchema::RowCreator creator)
    {
        auto select = std::make_shared<LogMappers::CSelectObjectSerializable>(std::move(creator));
        select->SetTable("tblf_exportedconfiguration_event", "A");
        select->AddSelect("A.sequence_no", LogMappers::BuildSetSequenceNoCall());
        select->AddSelect("A.CSN", LogMappers::BuildSetPrimaryKeyCall());
        select->AddSelect("A.Severity", LogMappers::BuildAddSymbolIntegerCall(3));
        // The value is derived from the row's own CSN, such as "configuration 7" for CSN 7, so the
        // test can work out each row's expected content.
        select->AddSelect("CAST(CONCAT('configuration ', A.CSN) AS BINARY)",
                          LogMappers::BuildAddSymbolBlobCall(1892));
        select->AddSelect("A.gate", LogMappers::BuildAddSymbolIntegerCall(4));
        // Rows come in CSN order, starting above :p1 and at most :p2 of them. A reader can
        // therefore go on from the last CSN it got without skipping or repeating a row.
        select->SetWhere(Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup::MakeConditionFromText(
            "A.CSN>:p1<bigint>"));
        select->SetOrder({"A.CSN"});
        select->SetLimit(":p2<bigint>");
        return select;
    };
}

// Follows an upgrade through a failed first attempt and a repeated one. The old read schema is
// stored in the database because the logs must be read from the old tables with the queries of the
// version that wrote them.
TEST(DBSetupperTest, ChangedLogTablesAreBackedUpRebuiltAndTheirLogsHandedToTheEtlOnceInOrder)
{
    namespace LogMappers = Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
    CBuiltDatabase db("brixsetup_logs");
    db.setupper->PerformUpgradeIfNecessary(nullptr);

    // The stored document of an earlier server whose tables of the computer
    // connected event and the exported configuration differed.
    Json::Value old;
    std::istringstream input(LogMappers::GetStarSchemaDocument());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), input, &old, nullptr));
    old["hash"] = "an older document";
    // Both changed types need their hash altered under the tables and under the logs; the rest of
    // the document stays as the program has it.
    for (const char* table : {"tblf_computer_connected_event", "tblf_exportedconfiguration_event"})
        old["tables"][table]["hash"] = "older";
    for (const char* log : {"COMPUTER_CONNECTED_EVENT", "EXPORTEDCONFIGURATION_EVENT"})
        old["logs"][log]["hash"] = "older";
    StoreStarSchema(db.Cs(), Json::writeString(Json::StreamWriterBuilder(), old));
    auto oldSchema = std::make_shared<LogMappers::CDataSchema>(DatabaseType::MySQL);
    LogMappers::CDataSchemaGenerated::LoadManual(*oldSchema);
    // Log type 101 is the exported configuration and 6 the computer connected event. The same
    // select is registered for reading the rows and for their lengths, so both depend on the
    // column that is still missing.
    oldSchema->RegisterReadDataFactory(101, ExportedConfigurationFactory());
    oldSchema->RegisterReadRowLengthFactory(101, ExportedConfigurationFactory());
    // This record is what the start reads the old logs with; the error about A.gate expected below
    // can only come from the factory stored here.
    ExecuteOn(db.Cs(), "UPDATE tbl_key_value_pairs SET pair_value = " + Hex(oldSchema->Serialize()) +
                           " WHERE pair_key = 'db_readschema'");

    // The logs: computers of which every third never connected, and
    // exported configurations.
    ExecuteOn(
        db.Cs(),
        "INSERT INTO tbl_computers_aggr (computer_id, computer_uuid, computer_connected, remote_host) SELECT "
        "seq, UNHEX(LPAD(HEX(seq), 32, '0')), IF(seq % 3 = 0, NULL, TIMESTAMP('2024-01-01') + INTERVAL seq "
        "SECOND), CONCAT('host', seq) FROM seq_1_to_3000");
    // The sequence number is twice the CSN, so mixing up the two columns would show in the
    // comparison.
    ExecuteOn(
        db.Cs(),
        "INSERT INTO tblf_exportedconfiguration_event (CSN, sequence_no, Severity, Occurred) SELECT seq, seq "
        "* 2, seq % 4, TIMESTAMP('2024-02-01') FROM seq_1_to_2500");

    const auto upgradeLogMapper = std::dynamic_pointer_cast<LogMappers::IUpgradeLogMapper>(
        db.builder->GetMapper(Brix::Common::Database::MapperType::UpgradeLogMapper));
    // The test keeps its own pointers to both recorders so that it can look at what they received
    // after each start.
    auto clients = std::make_shared<CRecordingClients>();
    auto etl = std::make_shared<CRecordingLogEtl>();
    Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper::CDBSetupper setupper(
        db.pool, DatabaseType::MySQL, upgradeLogMapper, clients, etl,
        std::make_shared<LogMappers::CLogUpgradeFuncs>());

    // A start that ends during the backup: the computer connected event is
    // backed up and committed, reading the exported configuration fails.
    EXPECT_THAT(
        [&] { setupper.PerformUpgradeIfNecessary(nullptr); },
        ::testing::Throws<std::exception>(::testing::Property(&std::exception::what, HasSubstr("A.gate"))));
    // The status was committed before the failure, so the next start can tell that the backup was
    // begun and not completed.
    EXPECT_EQ(Record(db.Cs(), "db_upgrade_backup_status"), "STARTED");
    EXPECT_EQ(QueryText(db.Cs(), "SELECT GROUP_CONCAT(DISTINCT logType) FROM tbl_logbackup_prevlogs"), "6");
    // Nothing goes to the ETL until the backup is complete, so a failed backup cannot hand over
    // part of the logs.
    EXPECT_EQ(clients->updates, 0);
    EXPECT_TRUE(etl->received.empty());

    ExecuteOn(db.Cs(), "ALTER TABLE tblf_exportedconfiguration_event ADD gate INT NULL");
    // Every fifth row gets a value and the others stay NULL: CSN 5 gives 1, CSN 10 gives 0 and CSN
    // 7 stays NULL. Both kinds have to survive the backup.
    ExecuteOn(db.Cs(), "UPDATE tblf_exportedconfiguration_event SET gate = CSN % 2 WHERE CSN % 5 = 0");
    // The expected rows are read now, because the start below replaces the tables. Beginning at -1
    // takes in the lowest key, and the limit is far above the number of rows.
    const auto connected = upgradeLogMapper->ReadData(-1, 100000000000, 6, oldSchema);
    const auto configurations = upgradeLogMapper->ReadData(-1, 100000000000, 101, oldSchema);
    // Of the 3000 computers, the 1000 whose number is divisible by three have no connection time,
    // which leaves 2000 rows.
    ASSERT_EQ(connected.size(), 2000u);
    ASSERT_EQ(configurations.size(), 2500u);

    // The next start backs up anew, rebuilds the tables and hands every row
    // of both types to the ETL once, in reading order, upgraded.
    setupper.PerformUpgradeIfNecessary(nullptr);
    EXPECT_EQ(clients->updates, 1);
    ASSERT_EQ(etl->received.size(), 2u);
    const auto& connectedRows = etl->received[6];
    // These rows were backed up by the failed start as well. An equal size shows that the old
    // backup was discarded and not handed over a second time.
    ASSERT_EQ(connectedRows.size(), connected.size());
    for (std::size_t i = 0; i < connected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(connectedRows[i].metadata->GetLogType(), 6);
        EXPECT_EQ(connectedRows[i].metadata->GetSequenceNo(), connected[i].sequenceNo);
        EXPECT_EQ(connectedRows[i].metadata->GetKeyframeNo(), -1);
        // The data upgrade leaves this log type alone, so the symbols must equal those read from
        // the old table.
        EXPECT_TRUE(connectedRows[i].data->IsEqual(*connected[i].symbols));
    }
    const auto& configurationRows = etl->received[101];
    ASSERT_EQ(configurationRows.size(), configurations.size());
    for (std::size_t i = 0; i < configurations.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& received = *configurationRows[i].data;
        // The position also gives the number: index 0 is CSN 1 with sequence number 2, and index
        // 2499 is CSN 2500 with 5000.
        EXPECT_EQ(configurationRows[i].metadata->GetSequenceNo(), 2 * static_cast<std::int64_t>(i + 1));
        const std::string configuration = "configuration " + std::to_string(i + 1);
        // Confirms that the source value was still plain text, so the compression checked next was
        // done by the upgrade.
        ASSERT_EQ(configurations[i].symbols->GetBlob(1892), configuration);
        ASSERT_TRUE(Brix::Common::Logs::IsCompressedBlob(received.GetBlob(1892)));
        EXPECT_EQ(Brix::Common::Logs::DecompressBlob(received.GetBlob(1892)), configuration);
        // The compressed value was checked above by unpacking it. Copying it into the clone lets
        // IsEqual compare the remaining symbols without depending on the exact compressed bytes.
        auto expected = configurations[i].symbols->Clone();
        expected->SetBlob(1892, received.GetBlob(1892));
        EXPECT_TRUE(received.IsEqual(*expected));
    }

    // New tables with their deferred indices, the backup gone, the records
    // of the program.
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tblf_exportedconfiguration_event"), 0);
    // The column added by hand is not in the program's definition, so its absence shows that the
    // table was created anew.
    EXPECT_EQ(Count(db.Cs(),
                    "SELECT COUNT(*) FROM information_schema.columns WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'tblf_exportedconfiguration_event' AND COLUMN_NAME = 'gate'"),
              0);
    for (const char* table : {"tblf_computer_connected_event", "tblf_exportedconfiguration_event"})
        EXPECT_EQ(
            Count(db.Cs(),
                  "SELECT COUNT(*) FROM information_schema.statistics WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = '" +
                      std::string(table) + "' AND INDEX_NAME = 'IX_SourceUuid_id'"),
            1)
            << table;
    // The backup table is dropped once the logs have been handed over, and the status record below
    // no longer reads as started.
    EXPECT_EQ(
        Count(db.Cs(),
              "SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME "
              "= 'tbl_logbackup_prevlogs'"),
        0);
    EXPECT_EQ(Record(db.Cs(), "db_upgrade_backup_status"), "");
    EXPECT_EQ(Record(db.Cs(), "CLogDataUpgrader_version"), "2");
    EXPECT_EQ(StoredStarSchema(db.Cs()), LogMappers::GetStarSchemaDocument());
}

}  // namespace
