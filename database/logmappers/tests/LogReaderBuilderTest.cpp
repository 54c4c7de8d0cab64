/*
 * Compares the SQL and JSON that the log reader builder makes from a catalogue of log types. A
 * catalogue entry and one kind of read give a select object, which renders its statement for a
 * database engine. Some statements are checked against full texts, the whole catalogue against
 * rules that hold for a kind, and finally against selects re-made from the stored form of the
 * registry. No statement is executed here. The totals of 527 and 530 tie the tests to the
 * catalogue's contents, so adding a log type or a kind means changing them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logmappers/LogReaderBuilder.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using ::testing::ThrowsMessage;

// Looks up the entry and builds the select with a default row creator, which is enough because
// only texts are taken from it.
std::shared_ptr<CSelectObjectSerializable> Build(std::int32_t logType, LogReaderKind kind)
{
    const LogReaderEntry* entry = FindLogReader(logType);
    // An unknown type raises runtime_error, not invalid_argument, so a missing entry cannot pass
    // for a kind that the builder refuses in the tests expecting invalid_argument.
    if (entry == nullptr)
        throw std::runtime_error("no catalogue entry for " + std::to_string(logType));
    return CLogReaderBuilder::Build(*entry, kind, CSelectObjectSerializable::RowCreator());
}

// Statements given in full for the spam senders, web-control, task-server,
// RAM, diagnostic-zip, GPS and active-threats logs and the top offsets: the
// key frame second in read data and read by primary and last in read row
// length, "A.CSN" in its case-insensitive place, the dimension joins after
// the key frame and before the object join, TOP or LIMIT by engine.
TEST(LogReaderBuilderTest, RendersTheKnownStatementsOnBothEngines)
{
    // The texts are compared character by character, including the blank left at the end where no
    // LIMIT follows. The event tables of types 103 and 171 have neither the key-frame join nor the
    // is_history condition. Types 95 and 96 read the same table and differ in is_history, 0 for
    // the first and 1 for the second.
    const struct
    {
        // Picks the catalogue entry, and with it the table, the columns and the joins of the
        // expected text.
        std::int32_t logType;
        // In the state-by-uuid cases the key frame and A.DeltaAction are missing from the list;
        // the latter moves into the condition, which lets only the value 1 through. Their
        // parameter p1 is a 16-byte id instead of a CSN.
        LogReaderKind kind;
        // LIMIT closes the MySQL text and TOP opens the MSSQL one. Lengths are LENGTH inside
        // IFNULL on MySQL and LEN inside ISNULL on MSSQL, so that a NULL column counts as 0 on
        // both.
        DatabaseType type;
        // Column order ignores case: A.Count comes before A.CSN because o sorts before s, whereas
        // a comparison by bytes would put CSN first. Dimension columns follow the table's own, in
        // the order of their joins.
        const char* sql;
    } cases[] = {
        {114, kReadData, DatabaseType::MySQL,
         "SELECT A.sequence_no, KF.keyframe_no, A.Count, A.CSN, A.DeltaAction, A.Occurred, A.Sender, "
         "A.Severity, A.SourceUuid FROM tblf_spam_topsenders_status AS A JOIN tbl_log_kf_per_source AS KF ON "
         "A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = KF.logtype WHERE A.CSN>:p1<bigint> and "
         "A.is_history=0 ORDER BY CSN LIMIT :p2<bigint>"},
        {114, kReadData, DatabaseType::MSSQL,
         "SELECT TOP(:p2<bigint>) A.sequence_no, KF.keyframe_no, A.Count, A.CSN, A.DeltaAction, A.Occurred, "
         "A.Sender, A.Severity, A.SourceUuid FROM tblf_spam_topsenders_status AS A JOIN "
         "tbl_log_kf_per_source AS KF ON A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = KF.logtype "
         "WHERE A.CSN>:p1<bigint> and A.is_history=0 ORDER BY CSN "},
        {114, kReadStateByUuid, DatabaseType::MySQL,
         "SELECT A.sequence_no, A.Count, A.CSN, A.Occurred, A.Sender, A.Severity, A.SourceUuid FROM "
         "tblf_spam_topsenders_status AS A JOIN tbl_static_object_ids AS uuids ON "
         "uuids.object_id=A.SourceUuid_id WHERE A.DeltaAction=1 and A.is_history=0 and uuids.object_uuid = "
         ":p1<raw[16]> "},
        {103, kReadData, DatabaseType::MSSQL,
         "SELECT TOP(:p2<bigint>) A.sequence_no, A.ActionId, A.CategoryId, A.Count, A.CSN, A.MatchingUrl, "
         "A.Occurred, A.Severity, A.SourceUuid, A.Url, TL003067.UserName, TL003080.UserGroup FROM "
         "tblf_webcontrolagregated_event AS A LEFT JOIN tbld_username AS TL003067 ON A.Account_skey = "
         "TL003067.skey and TL003067.langbits&1=1 LEFT JOIN tbld_usergroup AS TL003080 ON A.UserGroup_skey = "
         "TL003080.skey and TL003080.langbits&1=1 WHERE A.CSN>:p1<bigint> ORDER BY CSN "},
        {47, kReadByPrimary, DatabaseType::MySQL,
         "SELECT A.sequence_no, KF.keyframe_no, A.CSN, A.DeltaAction, A.InstanceId, A.Occurred, A.Progress, "
         "A.Severity, A.SourceUuid, A.Status, A.TaskId, A.Trace, A.TriggerId FROM tblf_task_server_status AS "
         "A JOIN tbl_log_kf_per_source AS KF ON A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = "
         "KF.logtype WHERE A.CSN=:p1<bigint> and A.is_history=0 "},
        {47, kReadStateByUuid, DatabaseType::MySQL,
         "SELECT A.sequence_no, A.CSN, A.InstanceId, A.Occurred, A.Progress, A.Severity, A.SourceUuid, "
         "A.Status, A.TaskId, A.Trace, A.TriggerId FROM tblf_task_server_status AS A JOIN "
         "tbl_static_object_ids AS uuids ON uuids.object_id=A.SourceUuid_id WHERE A.DeltaAction=1 and "
         "A.is_history=0 and uuids.object_uuid = :p1<raw[16]> "},
        {47, kTopOffset, DatabaseType::MySQL,
         "SELECT MAX(A.CSN) as CSN FROM tblf_task_server_status AS A WHERE A.is_history=0 "},
        {185, kReadData, DatabaseType::MSSQL,
         "SELECT TOP(:p2<bigint>) A.sequence_no, KF.keyframe_no, A.ArchitectureType, A.Capacity, "
         "A.ClockSpeed, A.CSN, A.DeltaAction, A.Description, A.Identifier, A.Manufacturer, A.Occurred, "
         "A.SerialNumber, A.Severity, A.SourceUuid FROM tblf_hwinventory_ram_status AS A JOIN "
         "tbl_log_kf_per_source AS KF ON A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = KF.logtype "
         "WHERE A.CSN>:p1<bigint> and A.is_history=0 ORDER BY CSN "},
        {185, kReadRowLength, DatabaseType::MySQL,
         "SELECT A.sequence_no, IFNULL(LENGTH(A.ArchitectureType),0) AS ArchitectureType, "
         "IFNULL(LENGTH(A.Capacity),0) AS Capacity, IFNULL(LENGTH(A.ClockSpeed),0) AS ClockSpeed, A.CSN, "
         "IFNULL(LENGTH(A.DeltaAction),0) AS DeltaAction, IFNULL(LENGTH(A.Description),0) AS Description, "
         "IFNULL(LENGTH(A.Identifier),0) AS Identifier, IFNULL(LENGTH(A.Manufacturer),0) AS Manufacturer, "
         "IFNULL(LENGTH(A.Occurred),0) AS Occurred, IFNULL(LENGTH(A.SerialNumber),0) AS SerialNumber, "
         "IFNULL(LENGTH(A.Severity),0) AS Severity, IFNULL(LENGTH(A.SourceUuid),0) AS SourceUuid, "
         "KF.keyframe_no FROM tblf_hwinventory_ram_status AS A JOIN tbl_log_kf_per_source AS KF ON "
         "A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = KF.logtype WHERE A.CSN>:p1<bigint> and "
         "A.is_history=0 ORDER BY CSN LIMIT :p2<bigint>"},
        {185, kReadStateByUuid, DatabaseType::MSSQL,
         "SELECT A.sequence_no, A.ArchitectureType, A.Capacity, A.ClockSpeed, A.CSN, A.Description, "
         "A.Identifier, A.Manufacturer, A.Occurred, A.SerialNumber, A.Severity, A.SourceUuid FROM "
         "tblf_hwinventory_ram_status AS A JOIN tbl_static_object_ids AS uuids ON "
         "uuids.object_id=A.SourceUuid_id WHERE A.DeltaAction=1 and A.is_history=0 and uuids.object_uuid = "
         ":p1<raw[16]> "},
        {185, kReadData, DatabaseType::MySQL,
         "SELECT A.sequence_no, KF.keyframe_no, A.ArchitectureType, A.Capacity, A.ClockSpeed, A.CSN, "
         "A.DeltaAction, A.Description, A.Identifier, A.Manufacturer, A.Occurred, A.SerialNumber, "
         "A.Severity, A.SourceUuid FROM tblf_hwinventory_ram_status AS A JOIN tbl_log_kf_per_source AS KF ON "
         "A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = KF.logtype WHERE A.CSN>:p1<bigint> and "
         "A.is_history=0 ORDER BY CSN LIMIT :p2<bigint>"},
        {185, kReadRowLength, DatabaseType::MSSQL,
         "SELECT TOP(:p2<bigint>) A.sequence_no, ISNULL(LEN(A.ArchitectureType),0) AS ArchitectureType, "
         "ISNULL(LEN(A.Capacity),0) AS Capacity, ISNULL(LEN(A.ClockSpeed),0) AS ClockSpeed, A.CSN, "
         "ISNULL(LEN(A.DeltaAction),0) AS DeltaAction, ISNULL(LEN(A.Description),0) AS Description, "
         "ISNULL(LEN(A.Identifier),0) AS Identifier, ISNULL(LEN(A.Manufacturer),0) AS Manufacturer, "
         "ISNULL(LEN(A.Occurred),0) AS Occurred, ISNULL(LEN(A.SerialNumber),0) AS SerialNumber, "
         "ISNULL(LEN(A.Severity),0) AS Severity, ISNULL(LEN(A.SourceUuid),0) AS SourceUuid, KF.keyframe_no "
         "FROM tblf_hwinventory_ram_status AS A JOIN tbl_log_kf_per_source AS KF ON A.SourceUuid_id = "
         "KF.SourceUuid_id and :logtype<int> = KF.logtype WHERE A.CSN>:p1<bigint> and A.is_history=0 ORDER "
         "BY CSN "},
        {185, kReadByPrimary, DatabaseType::MSSQL,
         "SELECT A.sequence_no, KF.keyframe_no, A.ArchitectureType, A.Capacity, A.ClockSpeed, A.CSN, "
         "A.DeltaAction, A.Description, A.Identifier, A.Manufacturer, A.Occurred, A.SerialNumber, "
         "A.Severity, A.SourceUuid FROM tblf_hwinventory_ram_status AS A JOIN tbl_log_kf_per_source AS KF ON "
         "A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = KF.logtype WHERE A.CSN=:p1<bigint> and "
         "A.is_history=0 "},
        {95, kTopOffset, DatabaseType::MySQL,
         "SELECT MAX(A.CSN) as CSN FROM tblf_activethreats_status AS A WHERE A.is_history=0 "},
        {171, kReadData, DatabaseType::MySQL,
         "SELECT A.sequence_no, A.CSN, A.Filename, A.InstanceId, A.Occurred, A.Severity, A.SourceUuid, "
         "A.TaskId, A.TriggerId, TL00313.Data FROM tblf_diagnostics_diagnosticzip_event AS A LEFT JOIN "
         "tbld_diagnostics_diagnosticzip_event_data AS TL00313 ON A.Data_skey = TL00313.skey WHERE "
         "A.CSN>:p1<bigint> ORDER BY CSN LIMIT :p2<bigint>"},
        {9, kReadData, DatabaseType::MSSQL,
         "SELECT TOP(:p2<bigint>) A.sequence_no, KF.keyframe_no, A.Accuracy, A.Altitude, A.CSN, "
         "A.DeltaAction, A.Latitude, A.Longitude, A.Occurred, A.Provider, A.Severity, A.SourceUuid FROM "
         "tblf_devicelocation_gps_status AS A JOIN tbl_log_kf_per_source AS KF ON A.SourceUuid_id = "
         "KF.SourceUuid_id and :logtype<int> = KF.logtype WHERE A.CSN>:p1<bigint> and A.is_history=0 ORDER "
         "BY CSN "},
        {95, kReadStateByUuid, DatabaseType::MySQL,
         "SELECT A.sequence_no, A.ActionError, A.ActionTaken, A.Circumstances, A.CSN, A.FirstSeenTime, "
         "A.Hash, A.NeedRestart, A.ObjectType, A.ObjectUri, A.Occurred, A.ScanId, A.ScannerId, A.Severity, "
         "A.SourceUuid, A.ThreatFlags, A.ThreatHandled, A.ThreatType, TL003050.ThreatName, "
         "TL00265.EngineVersion, TL003060.UserName, TL003070.ProcessName FROM tblf_activethreats_status AS A "
         "LEFT JOIN tbld_threatname AS TL003050 ON A.ThreatName_skey = TL003050.skey and "
         "TL003050.langbits&1=1 LEFT JOIN tbld_activethreats_status_engineversion AS TL00265 ON "
         "A.EngineVersion_skey = TL00265.skey LEFT JOIN tbld_username AS TL003060 ON A.UserName_skey = "
         "TL003060.skey and TL003060.langbits&1=1 LEFT JOIN tbld_processname AS TL003070 ON "
         "A.ProcessName_skey = TL003070.skey and TL003070.langbits&1=1 JOIN tbl_static_object_ids AS uuids "
         "ON uuids.object_id=A.SourceUuid_id WHERE A.DeltaAction=1 and A.is_history=0 and uuids.object_uuid "
         "= :p1<raw[16]> "},
        {122, kTopOffset, DatabaseType::MSSQL, "SELECT MAX(A.CSN) as CSN FROM tblf_audit_event AS A "},
        {96, kTopOffset, DatabaseType::MySQL,
         "SELECT MAX(A.CSN) as CSN FROM tblf_activethreats_status AS A WHERE A.is_history=1 "},
    };
    for (const auto& c : cases)
    {
        // The trace names the case, since a mismatch between two long texts does not tell which
        // entry of the table it came from.
        SCOPED_TRACE(std::to_string(c.logType) + " kind " + std::to_string(c.kind) + " engine " +
                     std::to_string(static_cast<int>(c.type)));
        EXPECT_EQ(Build(c.logType, c.kind)->GetSql(c.type), c.sql);
    }
}

// Top offsets and the selects without a length render alike on both engines
// where they have no limit; every select of every log type renders.
TEST(LogReaderBuilderTest, EveryKindOfEveryLogTypeRendersOnBothEngines)
{
    // A kind is one bit, and the `kinds` of an entry holds the bits of the reads it supports.
    const LogReaderKind kinds[] = {kReadData, kReadRowLength, kReadByPrimary, kReadStateByUuid, kTopOffset};
    int built = 0;
    for (const auto& entry : GetLogReaderCatalogue())
        for (const auto kind : kinds)
        {
            // Kinds that the entry does not offer are passed over, because Build would throw for
            // them.
            if ((entry.kinds & kind) == 0)
                continue;
            SCOPED_TRACE(std::string(entry.name) + " kind " + std::to_string(kind));
            // A statement keeps the text it rendered first: one object per engine.
            const std::string mysql =
                CLogReaderBuilder::Build(entry, kind, CSelectObjectSerializable::RowCreator())
                    ->GetSql(DatabaseType::MySQL);
            const std::string mssql =
                CLogReaderBuilder::Build(entry, kind, CSelectObjectSerializable::RowCreator())
                    ->GetSql(DatabaseType::MSSQL);
            // FROM before the name and the alias after it make sure that the full table name is
            // matched, not just part of a longer one.
            EXPECT_NE(mysql.find(std::string("FROM ") + entry.table + " AS A "), std::string::npos);
            // These kinds have neither a limit nor lengths, the two places where the engines'
            // texts differ.
            if (kind == kReadByPrimary || kind == kReadStateByUuid || kind == kTopOffset)
            {
                EXPECT_EQ(mysql, mssql);
            }
            else
            {
                // rfind with position 0 can match only at the very start, so this tests for a
                // prefix. The two kinds that get here, read data and row length, both take a
                // limit.
                EXPECT_EQ(mssql.rfind("SELECT TOP(:p2<bigint>) ", 0), 0u);
            }
            ++built;
        }
    // Counts pairs of entry and kind, so an entry or a kind bit that goes missing from the
    // catalogue is noticed, although the loop itself would just skip it.
    EXPECT_EQ(built, 527);
}

// Covers two refusals that come at different times: an engine without a length function fails when
// the statement is rendered, and a kind that the entry does not list fails when the select is
// built.
TEST(LogReaderBuilderTest, LengthsRenderOnlyForTheTwoEnginesAndKindsFollowTheEntry)
{
    // Build is not given the engine, so the error can only come from GetSql. ThrowsMessage
    // compares the whole message, not a part of it.
    EXPECT_THAT([] { Build(114, kReadRowLength)->GetSql(static_cast<DatabaseType>(2)); },
                ThrowsMessage<std::runtime_error>("unknown db type. Implement length for db first"));
    // The other kinds have no length item and render without a limit.
    EXPECT_EQ(Build(114, kReadByPrimary)->GetSql(static_cast<DatabaseType>(2)),
              Build(114, kReadByPrimary)->GetSql(DatabaseType::MySQL));
    EXPECT_THROW(Build(96, kReadStateByUuid), std::invalid_argument);
    EXPECT_THROW(Build(93, kReadStateByUuid), std::invalid_argument);
    // Both bits are valid for type 114 when asked for one at a time; together they name no single
    // statement and are refused.
    EXPECT_THROW(Build(114, static_cast<LogReaderKind>(kReadData | kReadByPrimary)), std::invalid_argument);
}

// The stored form of the spam senders' read select: its table, nine items
// with their bindings, the key-frame join, condition, order and limit.
TEST(LogReaderBuilderTest, ReadSelectIsStoredWithItsBindings)
{
    Json::Value value;
    // The checks that follow look into the parsed value, so a text that does not parse ends the
    // test here.
    ASSERT_TRUE(Json::Reader().parse(Build(114, kReadData)->ToJson(), value));
    EXPECT_EQ(value["tableName"].asString(), "tblf_spam_topsenders_status");
    EXPECT_EQ(value["tableAliasName"].asString(), "A");
    // The condition is stored with its typed placeholders still in it: p1 is the CSN to start
    // after, and p2 in the limit is the number of rows.
    EXPECT_EQ(value["where"].asString(), "A.CSN>:p1<bigint> and A.is_history=0");
    EXPECT_EQ(value["limit"].asString(), ":p2<bigint>");
    ASSERT_EQ(value["order"].size(), 1u);
    EXPECT_EQ(value["order"][0].asString(), "CSN");
    ASSERT_EQ(value["joins"].size(), 1u);
    EXPECT_EQ(value["joins"][0]["tableName"].asString(), "tbl_log_kf_per_source");
    EXPECT_EQ(value["joins"][0]["aliasName"].asString(), "KF");
    EXPECT_EQ(value["joins"][0]["joinType"].asString(), "INNER");
    EXPECT_EQ(value["joins"][0]["condition"].asString(),
              "A.SourceUuid_id = KF.SourceUuid_id and :logtype<int> = KF.logtype");
    // A read-data select has only plain items; lengths are stored in a list of their own, apart
    // from `select`.
    EXPECT_EQ(value["selectLength"].size(), 0u);
    EXPECT_EQ(value["dummySelect"].size(), 0u);
    // The items stand in the order of the select list, and the loop below compares them by
    // position.
    const struct
    {
        const char* name;
        // Name of the binding that takes the column's value when a row is read.
        const char* factory;
        // Symbol id, stored as text; null for the three bindings that take no parameter.
        const char* param;
    } items[] = {
        {"A.sequence_no", "SetSequenceNo", nullptr},   {"KF.keyframe_no", "SetKeyframeNo", nullptr},
        {"A.Count", "AddSymbolInteger", "2082"},       {"A.CSN", "SetPrimaryKey", nullptr},
        {"A.DeltaAction", "AddSymbolInteger", "2080"}, {"A.Occurred", "AddSymbolTime", "2079"},
        {"A.Sender", "AddSymbolString", "2081"},       {"A.Severity", "AddSymbolInteger", "2078"},
        {"A.SourceUuid", "AddSymbolUuid", "2076"},
    };
    // The sizes are compared first, since the loop runs over the expected items and would not see
    // additional stored ones.
    ASSERT_EQ(value["select"].size(), std::size(items));
    for (Json::ArrayIndex i = 0; i < std::size(items); ++i)
    {
        SCOPED_TRACE(items[i].name);
        const Json::Value& item = value["select"][i];
        EXPECT_EQ(item["name"].asString(), items[i].name);
        EXPECT_EQ(item["binding"]["factory"].asString(), items[i].factory);
        // The number of parameters is asserted before the first one is read, for a binding without
        // a parameter has an empty list.
        ASSERT_EQ(item["binding"]["params"].size(), items[i].param ? 1u : 0u);
        if (items[i].param)
        {
            EXPECT_EQ(item["binding"]["params"][0].asString(), items[i].param);
        }
    }
    // Two calls make two independent objects with equal texts.
    auto first = Build(114, kReadData);
    auto second = Build(114, kReadData);
    // Build returns shared pointers, so this compares addresses, not contents.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetSql(DatabaseType::MySQL), second->GetSql(DatabaseType::MySQL));
}

// The select list of a statement and the rest around it.
struct Statement
{
    // What stands before the first item: either plain SELECT or SELECT with TOP, with the blank
    // after it.
    std::string head;
    std::vector<std::string> items;
    // Begins with the blank before FROM and runs to the end of the statement.
    std::string tail;
};

// Takes a statement apart, dropping only the separators between items. It needs " FROM " in the
// text and no ", " inside an item: IFNULL(LENGTH(A.Capacity),0) AS Capacity stays whole because
// its comma has no blank after it.
Statement Split(const std::string& sql)
{
    Statement statement;
    const std::string top = "SELECT TOP(:p2<bigint>) ";
    statement.head = sql.rfind(top, 0) == 0 ? top : "SELECT ";
    // The first match is taken as the end of the select list, so an item must not contain a
    // subselect. Without any match the substr on the next line would throw.
    const std::size_t from = sql.find(" FROM ");
    statement.tail = sql.substr(from);
    std::string list = sql.substr(statement.head.size(), from - statement.head.size());
    for (std::size_t at = 0;;)
    {
        const std::size_t comma = list.find(", ", at);
        // For the last item `comma` is npos, and substr cuts the huge length npos - at down to
        // what is left of the list.
        statement.items.push_back(list.substr(at, comma - at));
        if (comma == std::string::npos)
            break;
        // In "A.CSN, A.Count" the comma is at 5 and the next item starts at 7.
        at = comma + 2;
    }
    return statement;
}

// Written as JSON and read back, the registry renders the statements of its
// factories: the same text, except that a select re-made from the stored form
// lists its values before its lengths (so a row-length select has "A.CSN" and
// the key frame ahead of the lengths). The stored text itself comes back
// unchanged.
TEST(LogReaderBuilderTest, StoredRegistryRendersTheStatementsOfItsFactories)
{
    // Pairs the name of a list in the stored registry with the kind of read that its factories do.
    const struct
    {
        const char* key;
        LogReaderKind kind;
    } kinds[] = {{"readDataFactories", kReadData},
                 {"readRowLengthDataFactories", kReadRowLength},
                 {"readByPrimaryDataFactories", kReadByPrimary},
                 {"readStateByUuidId", kReadStateByUuid},
                 {"readTopOffset", kTopOffset}};
    // A schema is made for one engine, so the whole comparison runs once per engine.
    for (const auto type : {DatabaseType::MySQL, DatabaseType::MSSQL})
    {
        CDataSchema schema(type);
        CDataSchemaGenerated::Load(schema);
        const std::string text = schema.Serialize();
        // Reading the text and writing it again must change nothing, the order of the entries
        // included.
        EXPECT_EQ(schema.Deserialize(text)->ToText(), text);
        Json::Value root;
        ASSERT_TRUE(Json::Reader().parse(text, root));
        int compared = 0;
        int entries = 0;
        for (const auto& kind : kinds)
            for (const auto& stored : root[kind.key])
            {
                // Counted before the exception below, so that the total covers everything found in
                // the five lists.
                ++entries;
                const std::int32_t logType = stored["log"].asInt();
                // Entries of this log type are counted but not compared; they make up the
                // difference of 3 between the two totals at the end.
                if (logType == CDataSchemaGenerated::kComputerConnectedEvent)
                    continue;
                SCOPED_TRACE(std::string(kind.key) + " " + std::to_string(logType));
                const std::string original = Build(logType, kind.kind)->GetSql(type);
                // Made from the stored JSON alone, without the catalogue entry that gave the
                // original. What storing loses or changes therefore shows up as a difference in
                // the text.
                const std::string remade =
                    CSelectObjectSerializable(CSelectObjectSerializable::RowCreator(), stored["factory"])
                        .GetSql(type);
                ++compared;
                // Only row-length selects mix values and lengths in one list, so the other kinds
                // can be compared as whole texts.
                if (kind.kind != kReadRowLength)
                {
                    EXPECT_EQ(remade, original);
                    continue;
                }
                Statement expected = Split(original);
                // Moves the plain columns to the front and keeps the order within both groups,
                // hence the stable form. For type 185 the list becomes A.sequence_no, A.CSN,
                // KF.keyframe_no and then the lengths from ArchitectureType to SourceUuid. IFNULL
                // marks a length on MySQL, ISNULL on MSSQL.
                std::stable_partition(
                    expected.items.begin(), expected.items.end(),
                    [](const std::string& item)
                    { return item.rfind("IFNULL(", 0) != 0 && item.rfind("ISNULL(", 0) != 0; });
                const Statement got = Split(remade);
                // Only the items were reordered, so head and tail have to agree as they are.
                EXPECT_EQ(got.head, expected.head);
                EXPECT_EQ(got.items, expected.items);
                EXPECT_EQ(got.tail, expected.tail);
            }
        // Guards against lists that are empty or stored under another key, for which the loops
        // would end without comparing anything. The 527 compared are as many as the pairs built
        // from the catalogue in the earlier test.
        EXPECT_EQ(entries, 530);
        EXPECT_EQ(compared, 527);
    }
}

}  // namespace
