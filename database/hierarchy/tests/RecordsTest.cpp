/*
 * Sends computers, static and dynamic groups and group templates through store, load and remove
 * against an installed MySQL schema, and compares the table rows and the change rows with what the
 * record objects hold. A store leaves a guard in the record; a later store or remove has to
 * present it, and the change row is looked up by it. The fixture shares one database between its
 * tests and gives them works whose own connection also answers the check queries, so uncommitted
 * rows can be seen. The tests outside the fixture need no database: they check the replication
 * messages built from records and the SQL Server call texts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Filter/compositefilter_proto.pb.h"
#include "DataDefinition/Filter/time_filter_proto.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_groupeval.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_staticgroups.pb.h"
#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "database/hierarchy/Computer.h"
#include "database/hierarchy/DynamicGroupTemplate.h"
#include "database/hierarchy/Group.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/ResultRows.h"
#include "database/testing/SqlServerCallCheck.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

namespace Messages = Brix::Common::DataDefinition::Replication;
namespace Filters = Brix::Common::DataDefinition::Filter;
using Brix::Common::Database::CVersionConflictException;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// The user uuid passed as the acting user to the stores and removes below.
const std::string kUser = "00000000-0000-0000-7002-000000000002";

// A fresh random uuid. As a parent it names no stored group, and as a load key it finds no row.
boost::uuids::uuid NewUuid()
{
    return boost::uuids::random_generator()();
}

/// The 32 upper-case hexadecimal digits of the uuid, as HEX() shows it.
std::string Hex(const boost::uuids::uuid& uuid)
{
    // The text form has four dashes and lower-case digits, so kUser would become
    // 00000000000000007002000000000002, the form in which MySQL prints a binary column through
    // HEX().
    std::string digits = boost::uuids::to_string(uuid);
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char can hold.
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return digits;
}

using Brix::Testing::UuidLiteral;

// The bytes protobuf writes for the message. The template's definition and time filter fields hold
// such bytes in a std::string, which may contain zero bytes.
std::string Serialized(const google::protobuf::Message& message)
{
    std::string bytes;
    message.SerializeToString(&bytes);
    return bytes;
}

/// A filter with its required operator set.
std::string Definition()
{
    Filters::CompositeFilter filter;
    filter.set_logicoperator(Filters::CompositeFilter::OR);
    // The nested filter is a message of the same type, so it needs its own operator, or the outer
    // filter would count as incomplete when parsed.
    filter.add_compositefilters()->set_logicoperator(Filters::CompositeFilter::AND);
    return Serialized(filter);
}

// A valid time filter with one item: weekends from 22:30:00 for 90 minutes, which ends exactly at
// midnight.
std::string TimeFilter()
{
    Filters::TimeFilter filter;
    auto* item = filter.add_time_filter_items();
    item->set_week_days_selector(Filters::TimeFilterItem::Weekend);
    item->mutable_start_time()->set_hour(22);
    item->mutable_start_time()->set_minute(30);
    item->mutable_start_time()->set_second(0);
    item->set_duration_in_minutes(90);
    return Serialized(filter);
}

// The records stored and loaded through their routines in the installed
// schema, inside works that are never committed.
class RecordsTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. It is static, so the database has to be a
    // static member too.
    static void SetUpTestSuite() { s_db = new Brix::Testing::CInstalledDatabase("brixrecords"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    // A new work on the shared pool. It is handed the address of the fixture's change mapper, so a
    // work must not outlive the test that made it; the tests keep it in a local variable.
    std::unique_ptr<CTransactionWork> Work()
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), "records", &changes,
                                                  nullptr);
    }
    // The query result as text with a bar between columns, such as 1|1. It runs on the work's own
    // connection, since another one would not see rows that are not committed.
    static std::string Rows(CTransactionWork& work, const std::string& sql)
    {
        return Brix::Testing::RowsText(Brix::Testing::ResultRows(work.GetConnection(), sql));
    }
    /// object_version|operation of the record's change row.
    static std::string Change(CTransactionWork& work, const CDatabaseRecord& record)
    {
        // The row is found by the record's current guard, which the change table keeps as
        // transaction_id. A first store gives 1|1, a store over an existing row 2|2, and a remove
        // after one store 2|3.
        return Rows(work,
                    "SELECT object_version, operation FROM tbl_static_object_changes WHERE object_uuid = " +
                        UuidLiteral(record.uuid) + " AND transaction_id = " + std::to_string(record.guard));
    }
    /// Stores the changed record against the guard it was read with, then
    /// again against that stale guard: the second store conflicts and
    /// leaves the row as the first wrote it.
    template <class Record>
    void ExpectStaleGuardConflicts(CTransactionWork& work, Record& record, const std::string& rowQuery,
                                   const std::string& typeName)
    {
        // Kept before the store, because the store replaces the guard in the record. Without that
        // new guard the repeated store would not be stale.
        const std::int64_t read = record.guard;
        record.Store(work, kUser, read);
        EXPECT_EQ(Change(work, record), "2|2");
        // Taken after the successful store, so the comparison at the end shows that the refused
        // one wrote nothing.
        const std::string row = Rows(work, rowQuery);
        // The message names both guards: the one the first store left in the record and the older
        // one provided here.
        EXPECT_THAT([&] { record.Store(work, kUser, read); },
                    ThrowsMessage<CVersionConflictException>(
                        "Store: Guard conflict on object (" + typeName + ") with uuid " +
                        boost::uuids::to_string(record.uuid) + " and guard " + std::to_string(record.guard) +
                        " against provided guard " + std::to_string(read)));
        EXPECT_EQ(Rows(work, rowQuery), row);
    }

    // Null outside the suite's run. Works draw on its pool, so they have to be gone before it is
    // deleted.
    static Brix::Testing::CInstalledDatabase* s_db;
    CStaticObjectChangesMapper changes;
};

Brix::Testing::CInstalledDatabase* RecordsTest::s_db = nullptr;

TEST_F(RecordsTest, AComputerRoundTripsThroughItsRoutines)
{
    auto work = Work();
    CComputer computer;
    // The numeric fields get different values (3, 1 and 4), so two swapped columns would show up
    // in the row text. The umlaut in the name checks that text beyond ASCII survives the way in
    // and out.
    computer.parent_id = 3;
    computer.parent_uuid = NewUuid();
    computer.computer_name = "Büro-PC";
    computer.computer_comment = "on the second floor";
    computer.muted = 1;
    computer.computer_type = 4;
    // The guard -1 goes with the first store of a record here. The test sets no uuid, id or guard
    // itself; the lines below read them from the record after the store.
    computer.Store(*work, kUser, -1);
    EXPECT_EQ(Change(*work, computer), "1|1");

    // The parent uuid is a binary column, so it is read through HEX() and compared with Hex().
    const std::string row =
        "SELECT computer_id, parent_id, HEX(parent_uuid), computer_name, computer_comment, muted, removed, "
        "computer_type FROM tbl_computers WHERE computer_uuid = " +
        UuidLiteral(computer.uuid);
    // The last three values are muted 1, removed 0 and computer type 4, in the order of the select
    // list.
    EXPECT_EQ(Rows(*work, row), std::to_string(computer.id) + "|3|" + Hex(computer.parent_uuid) +
                                    "|Büro-PC|on the second floor|1|0|4");

    // A separate, empty record, so the values checked below can only come from the database and
    // not from what the test assigned before.
    CComputer loaded;
    ASSERT_TRUE(loaded.Load(*work, computer.uuid));
    EXPECT_EQ(loaded.id, computer.id);
    EXPECT_EQ(loaded.parent_id, 3);
    EXPECT_EQ(loaded.parent_uuid, computer.parent_uuid);
    EXPECT_EQ(loaded.computer_name, "Büro-PC");
    EXPECT_EQ(loaded.computer_comment, "on the second floor");
    EXPECT_EQ(loaded.muted, 1);
    EXPECT_EQ(loaded.computer_type, 4);
    EXPECT_FALSE(loaded.removed);
    EXPECT_EQ(loaded.guard, computer.guard);
    EXPECT_EQ(loaded.objectVersion, 1);

    // The loaded record carries the guard of the first store, so it can be stored again. The new
    // name makes the row differ from the one checked above.
    loaded.computer_name = "renamed";
    ExpectStaleGuardConflicts(*work, loaded, row, "COMPUTER");
}

TEST_F(RecordsTest, AGroupRoundTripsThroughTheRoutinesOfItsKind)
{
    const boost::uuids::uuid templateUuid = NewUuid();
    // The expected values after loading. For the static group, -1 is what a new group starts with
    // and keeps, since its load leaves order and template alone.
    const struct
    {
        std::int32_t type;
        const char* typeName;
        const char* table;
        std::int32_t order;
        std::int32_t templateId;
        bool withTemplate;
    } cases[] = {
        // A static group neither writes nor reads the order and the template.
        {CGroup::kStaticGroup, "STATIC_GROUP", "tbl_static_groups", -1, -1, false},
        {CGroup::kDynamicGroup, "DYNAMIC_GROUP", "tbl_dynamic_groups", 5, 9, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typeName);
        // A work per group type, dropped at the end of the pass, so the static group's rows are
        // gone before the dynamic one is stored.
        auto work = Work();
        CGroup group(c.type);
        group.parent_id = 1;
        group.parent_uuid = NewUuid();
        // Order 5 and template 9 are set for both types. The static group must still come back
        // with -1 for each, the dynamic one with 5 and 9.
        group.order = 5;
        group.group_name = "Servers";
        // An empty comment is a value of its own and has to come back as empty text.
        group.group_comment = "";
        group.template_id = 9;
        group.template_uuid = templateUuid;
        group.Store(*work, kUser, -1);
        EXPECT_EQ(Change(*work, group), "1|1");

        CGroup loaded(c.type);
        ASSERT_TRUE(loaded.Load(*work, group.uuid));
        EXPECT_EQ(loaded.id, group.id);
        EXPECT_EQ(loaded.parent_id, 1);
        EXPECT_EQ(loaded.parent_uuid, group.parent_uuid);
        EXPECT_EQ(loaded.order, c.order);
        EXPECT_EQ(loaded.group_name, "Servers");
        EXPECT_EQ(loaded.group_comment, "");
        EXPECT_EQ(loaded.template_id, c.templateId);
        // The static group keeps the nil uuid although the stored object had a template uuid.
        EXPECT_EQ(loaded.template_uuid, c.withTemplate ? templateUuid : boost::uuids::uuid{});
        EXPECT_EQ(loaded.guard, group.guard);

        loaded.group_name = "Renamed";
        // The row query depends on the type because static and dynamic groups live in different
        // tables.
        ExpectStaleGuardConflicts(*work, loaded,
                                  std::string("SELECT group_name FROM ") + c.table +
                                      " WHERE group_uuid = " + UuidLiteral(group.uuid),
                                  c.typeName);
    }
}

TEST_F(RecordsTest, ATemplateRoundTripsItsBinaryColumnsUnchanged)
{
    auto work = Work();
    CDynamicGroupTemplate stored;
    stored.template_name = "Linux servers";
    stored.template_comment = "by operating system";
    stored.template_definition = Definition();
    stored.template_time_filter = TimeFilter();
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The eight bytes are four binary ones, a space and the letters ref; fe and ff are
    // not valid UTF-8, so a text conversion on the way would damage them.
    stored.computer_uuid_name_references = std::string("\0\x01\xfe\xff ref", 8);
    stored.Store(*work, kUser, -1);
    EXPECT_EQ(Change(*work, stored), "1|1");

    CDynamicGroupTemplate loaded;
    ASSERT_TRUE(loaded.Load(*work, stored.uuid));
    EXPECT_EQ(loaded.id, stored.id);
    EXPECT_EQ(loaded.template_name, "Linux servers");
    EXPECT_EQ(loaded.template_comment, "by operating system");
    // The binary columns are compared byte for byte, without parsing them, so a change in encoding
    // or length fails here.
    EXPECT_EQ(loaded.template_definition, stored.template_definition);
    EXPECT_EQ(loaded.template_time_filter, stored.template_time_filter);
    EXPECT_EQ(loaded.computer_uuid_name_references, stored.computer_uuid_name_references);

    loaded.template_name = "Renamed";
    ExpectStaleGuardConflicts(*work, loaded,
                              "SELECT template_name FROM tbl_dynamic_group_templates WHERE template_uuid = " +
                                  UuidLiteral(stored.uuid),
                              "DYNAMIC_GROUP_TEMPLATE");
}

TEST_F(RecordsTest, LoadingAnUnknownUuidChangesNoField)
{
    auto work = Work();
    CComputer computer;
    // Marker values: a load that cleared or filled the record before it knew whether a row exists
    // would overwrite them.
    computer.computer_name = "kept";
    computer.guard = 3;
    EXPECT_FALSE(computer.Load(*work, NewUuid()));
    EXPECT_EQ(computer.computer_name, "kept");
    EXPECT_EQ(computer.guard, 3);
    // The uuid that was asked for is not left in the record either, so a failed load cannot pass
    // for a loaded record.
    EXPECT_TRUE(computer.uuid.is_nil());

    // Both types are tried because each has its own load routine.
    for (const std::int32_t type : {CGroup::kStaticGroup, CGroup::kDynamicGroup})
    {
        CGroup group(type);
        group.group_name = "kept";
        EXPECT_FALSE(group.Load(*work, NewUuid()));
        EXPECT_EQ(group.group_name, "kept");
    }
    CDynamicGroupTemplate filter;
    filter.template_definition = "kept";
    EXPECT_FALSE(filter.Load(*work, NewUuid()));
    EXPECT_EQ(filter.template_definition, "kept");
}

TEST_F(RecordsTest, RemovingKeepsTheRowMarkedRemoved)
{
    auto work = Work();
    CComputer computer;
    CGroup group(CGroup::kDynamicGroup);
    CDynamicGroupTemplate filter;
    filter.template_definition = Definition();
    // The records are held through their common base, so one loop can store, remove and load all
    // three kinds.
    const struct
    {
        CDatabaseRecord* record;
        const char* table;
        const char* column;
    } cases[] = {{&computer, "tbl_computers", "computer_uuid"},
                 {&group, "tbl_dynamic_groups", "group_uuid"},
                 {&filter, "tbl_dynamic_group_templates", "template_uuid"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        c.record->Store(*work, kUser, -1);
        // The guard is the one the store on the line before has just left in the record; an older
        // one would conflict.
        c.record->Remove(*work, kUser, c.record->guard);
        EXPECT_EQ(Rows(*work, std::string("SELECT removed FROM ") + c.table + " WHERE " + c.column + " = " +
                                  UuidLiteral(c.record->uuid)),
                  "1");
        // Removing counts as a change: the version goes from 1 to 2 and the change row carries
        // operation 3.
        EXPECT_EQ(Change(*work, *c.record), "2|3");
        // A plain load passes over the removed row and reports false. With true as the third
        // argument the same row is found and its removed mark is read.
        EXPECT_FALSE(c.record->Load(*work, c.record->uuid));
        EXPECT_TRUE(c.record->Load(*work, c.record->uuid, true));
        EXPECT_TRUE(c.record->removed);
    }
}

TEST_F(RecordsTest, AGroupOfAnotherTypeFailsBeforeTouchingTheDatabase)
{
    auto work = Work();
    // The object type of a computer is neither the static nor the dynamic group type, so the group
    // cannot choose a routine or a message.
    CGroup group(CComputer::kObjectType);
    group.uuid = NewUuid();
    const auto unknown = ThrowsMessage<std::runtime_error>("IsDynamic: Unknown group type");
    // The row methods are called directly, so the exception comes from the choice of the routine
    // and not from an earlier step of Load or Store.
    EXPECT_THAT([&] { group.LoadRow(*work, group.uuid); }, unknown);
    EXPECT_THAT([&] { group.StoreRow(*work); }, unknown);
    EXPECT_THAT([&] { group.GetObjectData(); }, unknown);
    EXPECT_EQ(
        Rows(*work, "SELECT COUNT(*) FROM tbl_static_groups WHERE group_uuid = " + UuidLiteral(group.uuid)),
        "0");
}

TEST(RecordsReplicationTest, AComputerSendsItsParentGroupOnly)
{
    CComputer computer;
    computer.computer_name = "not sent";
    // Bytes eight and nine, 70 and 01, form the fourth block of the text and the last byte its
    // end, which gives the uuid expected below.
    computer.parent_uuid = boost::uuids::uuid{{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x01, 0, 0, 0, 0, 0, 0x01}};
    // GetObjectData returns a pointer to a common base. The cast yields null for any other message
    // type, hence the assertion before its fields are read.
    const auto data =
        std::dynamic_pointer_cast<const Messages::ReplicationComputerData>(computer.GetObjectData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->parent_group().uuid(), "00000000-0000-0000-7001-000000000001");
}

TEST(RecordsReplicationTest, GroupsSendNameDescriptionParentAndForDynamicOnesOrderAndTemplate)
{
    // The root group: no parent, no comment; both are sent all the same.
    CGroup root(CGroup::kStaticGroup);
    root.group_name = "All";
    const auto staticData =
        std::dynamic_pointer_cast<const Messages::ReplicationStaticGroupData>(root.GetObjectData());
    ASSERT_NE(staticData, nullptr);
    EXPECT_EQ(staticData->static_object_data().name(), "All");
    EXPECT_TRUE(staticData->static_object_data().has_description());
    EXPECT_TRUE(staticData->has_group_data());
    // A missing parent is sent as the nil uuid written out in zeros, not as an absent or empty
    // field.
    EXPECT_EQ(staticData->parent_group().uuid(), "00000000-0000-0000-0000-000000000000");
    // Protobuf reports true only when the required fields are set, also those of nested messages;
    // otherwise the message could not be sent whole.
    EXPECT_TRUE(staticData->IsInitialized());

    CGroup dynamic(CGroup::kDynamicGroup);
    dynamic.group_name = "Linux";
    dynamic.group_comment = "all of them";
    dynamic.order = 2;
    dynamic.parent_uuid = NewUuid();
    dynamic.template_uuid = NewUuid();
    const auto dynamicData =
        std::dynamic_pointer_cast<const Messages::ReplicationDynamicGroupData>(dynamic.GetObjectData());
    ASSERT_NE(dynamicData, nullptr);
    EXPECT_EQ(dynamicData->order(), 2);
    EXPECT_EQ(dynamicData->static_object_data().description(), "all of them");
    EXPECT_EQ(dynamicData->parent_group().uuid(), boost::uuids::to_string(dynamic.parent_uuid));
    // Uuids travel as text with dashes, so they are compared through to_string.
    EXPECT_EQ(dynamicData->template_uuid().uuid(), boost::uuids::to_string(dynamic.template_uuid));
    EXPECT_TRUE(dynamicData->IsInitialized());
}

TEST(RecordsReplicationTest, ATemplateSendsItsFilterAndOnlyChecksItsTimeFilter)
{
    // An empty time filter is allowed, but an empty definition is not, since it lacks the required
    // operator. The broken time filter announces a field of five bytes and has only two left, a
    // and b. Its literal is in two pieces because a and b are hexadecimal digits and would
    // otherwise be read as part of the escape before them.
    const struct
    {
        std::string definition;
        std::string timeFilter;
        const char* error;
    } cases[] = {
        {Definition(), "", nullptr},
        {Definition(), TimeFilter(), nullptr},
        {"", "", "LoadDynamicGroupTemplate: Filter deserialization failed"},
        {Definition(),
         std::string("\x0a\x05"
                     "ab",
                     4),
         "LoadDynamicGroupTemplate: Time filter deserialization failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error ? c.error : "valid");
        CDynamicGroupTemplate filter;
        filter.template_name = "Linux servers";
        filter.template_definition = c.definition;
        filter.template_time_filter = c.timeFilter;
        if (c.error != nullptr)
        {
            // The data is parsed when the message is built, so a damaged column shows up here and
            // not when the template is stored or loaded.
            EXPECT_THAT([&] { filter.GetObjectData(); }, ThrowsMessage<std::runtime_error>(c.error));
            continue;
        }
        const auto data = std::dynamic_pointer_cast<const Messages::ReplicationDynamicGroupTemplateData>(
            filter.GetObjectData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->static_object_data().name(), "Linux servers");
        // The filter is sent as a parsed message; written out again, it has to give the stored
        // bytes.
        EXPECT_EQ(Serialized(data->template_filter()), c.definition);
        // Holds for the case with a valid time filter as well: it is parsed as a check and then
        // left out of the message.
        EXPECT_FALSE(data->has_time_filter());
    }
}

TEST(RecordsStatementsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    // The group routines depend on the group's type, so they are asked of temporary groups, while
    // computers and templates offer theirs as static functions.
    const std::vector<ProcedureCall> calls = {
        CComputer::LoadRoutine(),
        CComputer::StoreRoutine(),
        CGroup(CGroup::kStaticGroup).LoadRoutine(),
        CGroup(CGroup::kStaticGroup).StoreRoutine(),
        CGroup(CGroup::kDynamicGroup).LoadRoutine(),
        CGroup(CGroup::kDynamicGroup).StoreRoutine(),
        CDynamicGroupTemplate::LoadRoutine(),
        CDynamicGroupTemplate::StoreRoutine(),
    };
    // The check returns a list of mismatches between the call and the script, so a failure prints
    // what differs along with the procedure's name.
    for (const ProcedureCall& call : calls)
        EXPECT_THAT(Brix::Testing::SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), IsEmpty())
            << call.procedure;
    // Spells out one call in full: uuids go as 16 raw bytes, texts with room for 1024, and a
    // static group has seven parameters, none of them for order or template.
    EXPECT_EQ(CGroup(CGroup::kStaticGroup).StoreRoutine().Sql(DatabaseType::MSSQL),
              "EXEC dbo.usp_static_groups_store "
              ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<raw[16]>,:p5<char[1024]>,:p6<char[1024]>,:p7<int>;");
    EXPECT_EQ(CComputer::LoadRoutine().Sql(DatabaseType::MSSQL), "EXEC dbo.usp_computers_load :p1<raw[16]>;");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
