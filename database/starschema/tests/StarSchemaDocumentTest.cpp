/*
 * Pins down the built-in star-schema document: its layout, ids, hashes and SQL texts for both
 * engines. Most checks go through Document(), which parses the text once for the whole run, and
 * Text(), which picks one statement text of a table. The layout test works on the raw text
 * instead, because parsing would hide line breaks and order. The SQL checks go from general rules
 * over all tables, through batch counts from the real SQL Server splitter, to full texts of three
 * tables. The fixed counts have to be updated together whenever a log type or table is added.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DataDefinition/Logs/LogType.sym.pb.h"
#include "database/setup/SqlServerStreamTokenizer.h"
#include "database/starschema/StarSchemaDocument.h"

namespace
{
using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::GetStarSchemaDocument;

// The hash expected of the static object types that have no table of their own.
constexpr const char* kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The static local is filled on the first call, so a parse failure is reported in whichever test
// asks first, and later tests see the value as it was left.
const Json::Value& Document()
{
    static const Json::Value root = []
    {
        Json::Value value;
        std::istringstream input(GetStarSchemaDocument());
        std::string errors;
        // EXPECT and not ASSERT, because ASSERT returns without a value and the lambda has to
        // return one.
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), input, &value, &errors)) << errors;
        return value;
    }();
    return root;
}

std::string Text(const std::string& table, const std::string& key)
{
    // An unknown table or key gives a null value and so an empty text. A misspelled key therefore
    // looks like a table without that statement.
    return Document()["tables"][table][key].asString();
}

// The document's lines at one nesting level: the member names in text order.
std::vector<std::string> MemberNames(const std::string& text, const std::string& indent)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    // rfind with position 0 tests the start of the line alone, and the quote right after the
    // indent shuts out deeper levels. For three spaces and the line that starts with "hash", the
    // name begins at 4, the next quote is at 8, and 8 - 3 - 1 gives its 4 characters.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(indent + "\"", 0) == 0)
            names.push_back(
                line.substr(indent.size() + 1, line.find('"', indent.size() + 1) - indent.size() - 1));
    return names;
}

TEST(StarSchemaDocumentTest, LayoutIsOneMemberPerLineInByteOrder)
{
    const std::string text = GetStarSchemaDocument();
    EXPECT_EQ(text.substr(0, 2), "{\n");
    // The expected ending is 27 characters long: 5 and a line break, 18 and a line break, then the
    // closing brace and the last line break.
    EXPECT_EQ(text.substr(text.size() - 27), "   },\n   \"versions\" : []\n}\n");
    EXPECT_THAT(MemberNames(text, "   "),
                ::testing::ElementsAre("hash", "logs", "static_objects", "tables", "versions"));
    // Entries of the three sections share this indent and come out in section order: logs at 0 to
    // 115, static objects at 116 to 135, tables from 136 to 260. The slices below depend on these
    // counts.
    const auto entries = MemberNames(text, "      ");
    EXPECT_EQ(entries.size(), 116u + 20u + 125u);
    const std::vector<std::string> logs(entries.begin(), entries.begin() + 116);
    const std::vector<std::string> statics(entries.begin() + 116, entries.begin() + 136);
    const std::vector<std::string> tables(entries.begin() + 136, entries.end());
    // Each section is sorted in itself; the joined list is not, since the order starts afresh with
    // the next section.
    for (const auto* list : {&logs, &statics, &tables})
        EXPECT_TRUE(std::is_sorted(list->begin(), list->end()));
    // These names repeat for each entry, so the check asks that the four occur and not for an
    // exact list.
    EXPECT_THAT(MemberNames(text, "         "),
                ::testing::IsSupersetOf({"hash", "id", "mssql_create", "mysql_delete"}));
    EXPECT_NE(text.find("\"tblf_audit_event\" : {\n         \"hash\" : \""), std::string::npos);
    EXPECT_EQ(Document()["versions"], Json::Value(Json::arrayValue));
    // A second call has to give the same text, so nothing in it may depend on the call.
    EXPECT_EQ(GetStarSchemaDocument(), text);
}

TEST(StarSchemaDocumentTest, IdsAreTheEnumeratorNumbers)
{
    const auto& logs = Document()["logs"];
    ASSERT_EQ(logs.size(), 116u);
    // Log ids are stored as text and static object ids, further down, as numbers. CStarSchema
    // reads the two differently, so the JSON types matter as well as the values.
    EXPECT_TRUE(logs["AUDIT_EVENT"]["id"].isString());
    EXPECT_EQ(logs["AUDIT_EVENT"]["id"].asString(), "122");
    EXPECT_EQ(logs["APPS_INSTALLED_STATUS"]["id"].asString(), "1");
    EXPECT_EQ(logs["RANSOMWAREROLLBACK_RESTOREDFILES_EVENT"]["id"].asString(), "269");
    EXPECT_EQ(logs["REPOSITORY_DAZ_STATUS"]["id"].asString(), "165");
    for (const auto& name : logs.getMemberNames())
    {
        // The member name has to be an enumerator of LogType, and its number has to equal the
        // stored id. This catches an entry whose name and number have drifted apart, which the
        // four samples above would miss.
        Brix::Common::DataDefinition::Logs::LogType type{};
        ASSERT_TRUE(Brix::Common::DataDefinition::Logs::LogType_Parse(name, &type)) << name;
        EXPECT_EQ(logs[name]["id"].asString(), std::to_string(static_cast<int>(type))) << name;
    }
    const auto& statics = Document()["static_objects"];
    ASSERT_EQ(statics.size(), 20u);
    EXPECT_TRUE(statics["STATIC_GROUP"]["id"].isInt());
    EXPECT_EQ(statics["STATIC_GROUP"]["id"].asInt(), 10);
    EXPECT_EQ(statics["STORED_INSTALLER"]["id"].asInt(), 120);
    EXPECT_EQ(Document()["tables"].size(), 125u);
    EXPECT_TRUE(Document()["tables"].isMember("tblf_repository_daz_status"));
}

TEST(StarSchemaDocumentTest, HashesFollowTheGroups)
{
    const auto& root = Document();
    // Entries share hashes: the 261 of the three sections (116 + 20 + 125) carry 89 different
    // ones.
    std::set<std::string> distinct;
    for (const char* section : {"logs", "static_objects", "tables"})
        for (const auto& entry : root[section])
        {
            ASSERT_EQ(entry["hash"].asString().size(), 64u);
            distinct.insert(entry["hash"].asString());
        }
    EXPECT_EQ(distinct.size(), 89u);
    // The document's own hash has to differ from those of its entries.
    EXPECT_EQ(distinct.count(root["hash"].asString()), 0u);

    // One group spans sections: both active-threat log types, their table and the user name table
    // carry the same hash, so a change to the group marks them all as changed.
    const std::string threats = root["tables"]["tblf_activethreats_status"]["hash"].asString();
    EXPECT_EQ(root["logs"]["ACTIVETHREATS_STATUS"]["hash"].asString(), threats);
    EXPECT_EQ(root["logs"]["ACTIVETHREATS_HISTORY"]["hash"].asString(), threats);
    EXPECT_EQ(root["tables"]["tbld_username"]["hash"].asString(), threats);
    // The history log type shares the status table, which is why it has a hash but no table.
    EXPECT_FALSE(root["tables"].isMember("tblf_activethreats_history"));
    // COMPUTER is the one static object type tied to a table, and takes over that table's hash.
    for (const auto& name : root["static_objects"].getMemberNames())
        EXPECT_EQ(root["static_objects"][name]["hash"].asString(),
                  name == "COMPUTER" ? root["tables"]["tbl_computers_aggr"]["hash"].asString() : kEmptyDigest)
            << name;
}

TEST(StarSchemaDocumentTest, IndexTextsOnlyForEventTablesAndDeleteTextsDropTheTable)
{
    int deferred = 0;
    const auto& tables = Document()["tables"];
    for (const auto& name : tables.getMemberNames())
    {
        SCOPED_TRACE(name);
        // The length test comes first because size() is unsigned: for a shorter name, size() - 6
        // would wrap to a huge position. The suffix has to end the name, so
        // tbld_exportedconfiguration_event_configuration is not an event table.
        const bool event = name.size() > 6 && name.compare(name.size() - 6, 6, "_event") == 0;
        // A bool adds 0 or 1, so this counts the event tables.
        deferred += event;
        // The rule holds both ways: an event table needs an index text, and another table may not
        // have one.
        EXPECT_EQ(!Text(name, "mssql_create_index").empty(), event);
        EXPECT_EQ(!Text(name, "mysql_create_index").empty(), event);
        if (event)
        {
            // Event tables are created bare so that their indices can be added in a later step; an
            // index inside the create text would defeat that and collide with the separate one.
            EXPECT_EQ(Text(name, "mssql_create").find("INDEX"), std::string::npos);
            EXPECT_EQ(Text(name, "mysql_create").find("INDEX"), std::string::npos);
        }
        EXPECT_EQ(Text(name, "mssql_delete"), "DROP TABLE " + name + ";");
        EXPECT_EQ(Text(name, "mysql_delete"), "DROP TABLE " + name + ";");
    }
    EXPECT_EQ(deferred, 37);
}

// The first word of each column line ("  name type") and the index names, in
// text order; SQL Server's brackets removed.
std::vector<std::string> ColumnAndIndexNames(const std::string& create, const std::string& index)
{
    // After the name a letter has to follow, the start of the type. That keeps out the
    // continuation lines of SQL Server's indices, such as "  [SourceUuid_id] );", where a bracket
    // or comma follows instead.
    static const std::regex column(R"(^  \[?(\w+)\]? +[A-Za-z])");
    static const std::regex name(R"(INDEX \[?(\w+)\]? ON)");
    std::vector<std::string> names;
    // Joining both texts makes the result independent of whether an index stands in the create
    // text or in the separate one.
    std::istringstream lines(create + index);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch match;
        // The key lines are indented like columns and "PRIMARY KEY" would pass for a column named
        // PRIMARY, so both forms are skipped by their first word.
        if (line.rfind("  CONSTRAINT", 0) != 0 && line.rfind("  PRIMARY", 0) != 0 &&
            std::regex_search(line, match, column))
            names.push_back(match[1]);
        else if (std::regex_search(line, match, name))
            names.push_back("index " + match[1].str());
    }
    return names;
}

TEST(StarSchemaDocumentTest, BothEnginesHaveTheSameColumnsAndIndices)
{
    for (const auto& table : Document()["tables"].getMemberNames())
    {
        SCOPED_TRACE(table);
        // The comparison covers names and their order. Types are left out, since the engines spell
        // them differently, for example nvarchar and VARCHAR.
        const auto mssql =
            ColumnAndIndexNames(Text(table, "mssql_create"), Text(table, "mssql_create_index"));
        EXPECT_EQ(mssql, ColumnAndIndexNames(Text(table, "mysql_create"), Text(table, "mysql_create_index")));
        EXPECT_GT(mssql.size(), 1u);
    }
    const auto audit = ColumnAndIndexNames(Text("tblf_audit_event", "mysql_create"),
                                           Text("tblf_audit_event", "mysql_create_index"));
    // Sixteen columns, from Audit_Action to sequence_no, and three indices. The key constraint is
    // not counted.
    ASSERT_EQ(audit.size(), 16u + 3u);
    EXPECT_EQ(audit.front(), "Audit_Action");
    EXPECT_EQ(audit.back(), "index IX_Occurred_sequence_no");
}

// The SQL Server texts as the GO splitter sends them.
std::vector<std::string> Batches(const std::string& script)
{
    Brix::Setup::Common::Database::Framework::SQLServer::CSqlServerStreamTokenizer tokenizer;
    std::istringstream input(script);
    std::vector<std::string> batches;
    // The splitter returns false at the end of the input, which ends the loop; batch is refilled
    // on each round.
    for (std::string batch; tokenizer.GetNextStatement(input, batch);)
        batches.push_back(batch);
    return batches;
}

TEST(StarSchemaDocumentTest, SqlServerTextsSplitIntoTheirBatches)
{
    struct Case
    {
        const char* table;
        const char* key;
        std::size_t batches;
    };
    // An ordinary table with indices gives two batches, the table and its indices together. A
    // dimension table can add a third for its seed row, and an empty text gives none.
    const Case cases[] = {
        {"tblf_audit_event", "mssql_create", 1},
        {"tblf_audit_event", "mssql_create_index", 1},
        {"tblf_storage_capacity_status", "mssql_create", 2},
        {"tbld_threatname", "mssql_create", 3},
        {"tbld_exportedconfiguration_event_configuration", "mssql_create", 2},
        {"tblf_audit_event", "mssql_delete", 1},
        {"tbld_threatname", "mssql_create_index", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.table) + " " + c.key);
        EXPECT_EQ(Batches(Text(c.table, c.key)).size(), c.batches);
    }
    const auto threatname = Batches(Text("tbld_threatname", "mssql_create"));
    // ASSERT stops the test here, so that index 2 below exists.
    ASSERT_EQ(threatname.size(), 3u);
    // The batch arrives without the GO line and without the blank lines that precede the INSERT in
    // the script.
    EXPECT_EQ(threatname[2], "INSERT INTO dbo.tbld_threatname VALUES(0,NULL,NULL,-1,1,1,1,1,1,1,1,1);");
    // 125 create batches, one index batch for each table but the five
    // dimension tables without an index, one seed batch per dimension table.
    std::size_t total = 0;
    // Adding both texts per table counts an index batch wherever it stands: with one for each of
    // the 37 event tables, 83 of the 120 lie inside create texts.
    for (const auto& name : Document()["tables"].getMemberNames())
        total +=
            Batches(Text(name, "mssql_create")).size() + Batches(Text(name, "mssql_create_index")).size();
    EXPECT_EQ(total, 125u + 120u + 20u);
}

// The three tables whose texts are fixed line for line.
TEST(StarSchemaDocumentTest, FullTablesComeOutLineForLine)
{
    struct Case
    {
        const char* table;
        const char* key;
        const char* text;
    };
    // In the raw strings every blank, line break and empty line is part of the expected text, so
    // they must not be reindented or trimmed. Types line up one space after the longest column
    // name of the table, which means a longer column shifts every line. The four empty strings
    // state that these tables have no separate index text.
    const Case cases[] = {
        {"tblf_audit_event", "mssql_create",
         R"(CREATE TABLE [dbo].[tblf_audit_event] (
  [Audit_Action]           bigint,
  [Audit_Detail]           nvarchar(3500),
  [Audit_Domain]           bigint,
  [Audit_ImpersonatedBy]   nvarchar(3500),
  [Audit_ImpersonatorUuid] binary(16),
  [Audit_Result]           bigint,
  [Audit_Target]           binary(16),
  [Audit_User]             binary(16),
  [Audit_UserComment]      nvarchar(255),
  [Occurred]               datetime,
  [Policy_ChangeId]        binary(16),
  [Severity]               BIGINT,
  [SourceUuid]             binary(16),
  [SourceUuid_id]          INT,
  [CSN]                    BIGINT,
  [sequence_no]            BIGINT,
  CONSTRAINT PK_tblf_audit_event PRIMARY KEY CLUSTERED([CSN])
);
GO

)"},
        {"tblf_audit_event", "mssql_create_index",
         R"(CREATE NONCLUSTERED INDEX [IX_SourceUuid_id] ON [dbo].[tblf_audit_event] (
  [SourceUuid_id] );
CREATE NONCLUSTERED INDEX [IX_Audit_Target] ON [dbo].[tblf_audit_event] (
  [Audit_Target] );
CREATE NONCLUSTERED INDEX [IX_Occurred_sequence_no] ON [dbo].[tblf_audit_event] (
  [Occurred] ,[sequence_no] ) INCLUDE ([Audit_User],[Audit_Domain]);
GO

)"},
        {"tblf_audit_event", "mysql_create",
         R"(CREATE TABLE tblf_audit_event (
  Audit_Action           BIGINT,
  Audit_Detail           VARCHAR(3500),
  Audit_Domain           BIGINT,
  Audit_ImpersonatedBy   VARCHAR(3500),
  Audit_ImpersonatorUuid BINARY(16),
  Audit_Result           BIGINT,
  Audit_Target           BINARY(16),
  Audit_User             BINARY(16),
  Audit_UserComment      VARCHAR(255),
  Occurred               DATETIME,
  Policy_ChangeId        BINARY(16),
  Severity               BIGINT,
  SourceUuid             BINARY(16),
  SourceUuid_id          INT,
  CSN                    BIGINT,
  sequence_no            BIGINT,
  PRIMARY KEY (CSN)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4;

)"},
        {"tblf_audit_event", "mysql_create_index",
         R"(CREATE INDEX IX_SourceUuid_id ON tblf_audit_event (SourceUuid_id);
CREATE INDEX IX_Audit_Target ON tblf_audit_event (Audit_Target);
CREATE INDEX IX_Occurred_sequence_no ON tblf_audit_event (Occurred,sequence_no);
)"},
        {"tblf_storage_capacity_status", "mssql_create",
         R"(CREATE TABLE [dbo].[tblf_storage_capacity_status] (
  [DeltaAction]    BIGINT DEFAULT 1,
  [DeviceID]       nvarchar(255),
  [FreeSpaceMB]    BIGINT,
  [FreeSpaceRatio] BIGINT,
  [Occurred]       datetime,
  [Severity]       BIGINT,
  [SourceUuid]     binary(16),
  [SourceUuid_id]  INT,
  [CSN]            BIGINT,
  [sequence_no]    BIGINT,
  [is_history]     tinyint NOT NULL DEFAULT 0,
  CONSTRAINT PK_tblf_storage_capacity_status PRIMARY KEY CLUSTERED([CSN])
);
GO
CREATE NONCLUSTERED INDEX [IX_SourceUuid_id] ON [dbo].[tblf_storage_capacity_status] (
  [SourceUuid_id] );
GO


)"},
        {"tblf_storage_capacity_status", "mssql_create_index", R"()"},
        {"tblf_storage_capacity_status", "mysql_create",
         R"(CREATE TABLE tblf_storage_capacity_status (
  DeltaAction    BIGINT DEFAULT 1,
  DeviceID       VARCHAR(255),
  FreeSpaceMB    BIGINT,
  FreeSpaceRatio BIGINT,
  Occurred       DATETIME,
  Severity       BIGINT,
  SourceUuid     BINARY(16),
  SourceUuid_id  INT,
  CSN            BIGINT,
  sequence_no    BIGINT,
  is_history     tinyint NOT NULL DEFAULT 0,
  PRIMARY KEY (CSN)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4;
CREATE INDEX IX_SourceUuid_id ON tblf_storage_capacity_status (SourceUuid_id);

)"},
        {"tblf_storage_capacity_status", "mysql_create_index", R"()"},
        {"tbld_threatname", "mssql_create",
         R"(CREATE TABLE [dbo].[tbld_threatname] (
  [skey]           INT NOT NULL,
  [ThreatName]     nvarchar(255),
  [ThreatName_icu] VARBINARY(512),
  [langbits]       BIGINT NOT NULL,
  [en_us]          TINYINT NULL DEFAULT 0,
  [de_de]          TINYINT NULL DEFAULT 0,
  [fr_fr]          TINYINT NULL DEFAULT 0,
  [es_es]          TINYINT NULL DEFAULT 0,
  [ja_jp]          TINYINT NULL DEFAULT 0,
  [pl_pl]          TINYINT NULL DEFAULT 0,
  [ru_ru]          TINYINT NULL DEFAULT 0,
  [cs_cz]          TINYINT NULL DEFAULT 0,
  CONSTRAINT PK_tbld_threatname PRIMARY KEY CLUSTERED([skey],[langbits])
);
GO
CREATE NONCLUSTERED INDEX [IX_ThreatName_icu] ON [dbo].[tbld_threatname] (
  [ThreatName_icu] );
CREATE NONCLUSTERED INDEX [IX_ThreatName] ON [dbo].[tbld_threatname] (
  [ThreatName] );
CREATE NONCLUSTERED INDEX [IX_langbits] ON [dbo].[tbld_threatname] (
  [langbits] );
GO


INSERT INTO dbo.tbld_threatname VALUES(0,NULL,NULL,-1,1,1,1,1,1,1,1,1);
GO

)"},
        {"tbld_threatname", "mssql_create_index", R"()"},
        {"tbld_threatname", "mysql_create",
         R"(CREATE TABLE tbld_threatname (
  skey           INT NOT NULL,
  ThreatName     VARCHAR(255),
  ThreatName_icu VARBINARY(512),
  langbits       BIGINT NOT NULL,
  en_us          TINYINT NULL DEFAULT 0,
  de_de          TINYINT NULL DEFAULT 0,
  fr_fr          TINYINT NULL DEFAULT 0,
  es_es          TINYINT NULL DEFAULT 0,
  ja_jp          TINYINT NULL DEFAULT 0,
  pl_pl          TINYINT NULL DEFAULT 0,
  ru_ru          TINYINT NULL DEFAULT 0,
  cs_cz          TINYINT NULL DEFAULT 0,
  PRIMARY KEY (skey,langbits)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4;
CREATE INDEX IX_ThreatName_icu ON tbld_threatname (ThreatName_icu);
CREATE INDEX IX_ThreatName ON tbld_threatname (ThreatName);
CREATE INDEX IX_langbits ON tbld_threatname (langbits);

INSERT INTO tbld_threatname VALUES(0,NULL,NULL,-1,1,1,1,1,1,1,1,1);

)"},
        {"tbld_threatname", "mysql_create_index", R"()"},
    };
    for (const auto& c : cases)
    {
        // Names table and key in a failure, since the compared texts are long and look alike
        // between cases.
        SCOPED_TRACE(std::string(c.table) + " " + c.key);
        EXPECT_EQ(Text(c.table, c.key), c.text);
    }
}

}  // namespace
