/*
 * Checks how received and persisted log messages are built, validated, compared, frozen and named.
 * The helpers supply records that pass validation, so a test can add a single defect and tie the
 * resulting error to it. CRawRow produces the defects that an ordinary container cannot hold.
 * Error texts and type numbers are compared exactly, so a change of wording or of the log type
 * tables shows up here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "database/logs/LogTypeColumns.h"
#include "messages/logs/EventLogPersisted.h"
#include "messages/logs/EventLogReceived.h"
#include "messages/logs/StatusLogPersisted.h"
#include "messages/logs/StatusLogReceived.h"

namespace Brix::Common::Message::Logs
{
namespace
{

using Common::Logs::CSymbolContainer;
using ::testing::ThrowsMessage;
namespace Audit = Common::Logs::LogTypeColumns::AUDIT_EVENT;
namespace Threats = Common::Logs::LogTypeColumns::ACTIVETHREATS_STATUS;

// Has the full 36 characters; the case with the short UUID drops the first one and leaves 35.
constexpr const char* kUuid = "01234567-89ab-cdef-0123-456789abcdef";

// Adds enough symbols for an audit record to pass Validate, as the first test confirms before it
// breaks the record.
void FillAudit(CSymbolContainer& record)
{
    record.AddUuid(Audit::SourceUuid, kUuid).AddInt64(Audit::Severity, 1).AddCurrentTime(Audit::Occurred);
    record.AddResourceId(Audit::Audit_Result, 5).AddString(Audit::Audit_Detail, "detail");
}

// Builds a new row on each call, so spoiling one row leaves the others intact. ScannerId is left
// out on purpose: it is not mandatory, and one validation case adds it with the wrong datatype.
std::shared_ptr<CSymbolContainer> ThreatRow()
{
    auto row = std::make_shared<CSymbolContainer>();
    row->AddUuid(Threats::SourceUuid, kUuid).AddInt64(Threats::Severity, 1).AddCurrentTime(Threats::Occurred);
    row->AddResourceId(Threats::ThreatType, 1).AddString(Threats::ThreatName, "n");
    row->AddResourceId(Threats::ThreatFlags, 1).AddResourceId(Threats::ObjectType, 1);
    row->AddString(Threats::ObjectUri, "u");
    return row;
}

// A row as one read from elsewhere could hold it: a symbol listed twice or a
// UUID text of another length, which the container itself never holds.
class CRawRow : public CSymbolContainer
{
public:
    explicit CRawRow(const CSymbolContainer& base) : CSymbolContainer(base) {}
    std::size_t GetSize() const override { return CSymbolContainer::GetSize() + (repeatFirst ? 1 : 0); }
    std::int32_t GetSymbolTypeAt(std::size_t position) const override
    {
        // The one position past the stored symbols leads back to the first. A ThreatRow holds 8
        // symbols, so with repeatFirst set, position 8 returns the symbol of position 0 again.
        return CSymbolContainer::GetSymbolTypeAt(position == CSymbolContainer::GetSize() ? 0 : position);
    }
    MultiDataType GetValue(std::int32_t symbol) const override
    {
        // Only the source UUID is replaced, and only once shortUuid is set; every other value
        // comes from the base class.
        if (symbol != Threats::SourceUuid || shortUuid.empty())
            return CSymbolContainer::GetValue(symbol);
        MultiDataType value;
        // Writes the text straight into the value without going through AddUuid.
        value.add_val_uuid()->set_uuid(shortUuid);
        return value;
    }
    // Both members are read at the time of each call, so a row already added to a log can turn
    // from valid to broken.
    bool repeatFirst = false;
    std::string shortUuid;
};

TEST(LogMessagesTest, EventLogReceivedTakesItsSymbolTypeAndValidates)
{
    // The constructor takes a bus log type, and the message then reports the symbol type that
    // belongs to it, 122.
    CEventLogReceived log(CEventLogReceived::AuditBusLogType);
    EXPECT_EQ(log.GetSymbolType(), 122);
    EXPECT_EQ(log.GetTypeName(), "EventLogReceived");
    FillAudit(*log.GetSymbolContainer());
    EXPECT_NO_THROW(log.Validate());
    EXPECT_TRUE(log.IsValid());
    // The record was valid a moment ago, so the foreign symbol 4 is the only possible cause of the
    // error below.
    log.GetSymbolContainer()->AddInt64(4, 1);
    EXPECT_THAT(
        [&] { log.Validate(); },
        ThrowsMessage<std::runtime_error>(
            "CSymbolContainerValidator [AUDIT_EVENT]: Unexpected symbol '4' (superfluous symbol value)"));
    // IsValid answers false where Validate throws.
    EXPECT_FALSE(log.IsValid());
    EXPECT_THAT([] { CEventLogReceived(10230); },
                ThrowsMessage<std::runtime_error>("GetLogType: bus mesage type 10230 is not a log"));
}

TEST(LogMessagesTest, EqualityComparesContentsAndFreezingLocks)
{
    CEventLogReceived first(CEventLogReceived::AuditBusLogType);
    CEventLogReceived second(CEventLogReceived::AuditBusLogType);
    FillAudit(*first.GetSymbolContainer());
    // One matching symbol is not enough for equality; the rest of the record is still missing.
    second.GetSymbolContainer()->AddString(Audit::Audit_Detail, "detail");
    EXPECT_FALSE(first.IsEqual(second));
    // Empties the record again, since FillAudit adds this symbol itself.
    second.GetSymbolContainer()->RemoveSymbol(Audit::Audit_Detail);
    FillAudit(*second.GetSymbolContainer());
    EXPECT_TRUE(first.IsEqual(second));
    first.SetReadOnly();
    EXPECT_TRUE(first.GetSymbolContainer()->IsLocked());

    std::ostringstream out;
    CEventLogReceived small(CEventLogReceived::AuditBusLogType);
    small.GetSymbolContainer()->AddInt64(Audit::Severity, 3);
    // The writer emits two members without enclosing braces, so the caller has to supply them.
    // Values appear as lists, here [3] for a single severity.
    WriteEventLogAsJson(out, small);
    EXPECT_EQ(out.str(),
              R"("LogType":122,"Symbols":{"symbols":[{"symbol_type":2212,"symbol_data":{"val_int":[3]}}]})");
}

TEST(LogMessagesTest, StatusLogReceivedRefusesOtherLogTypes)
{
    // The bus types of the status log and of its history, 10229 and 10232, both lead to the one
    // delta type 95.
    EXPECT_EQ(CStatusLogReceived(BusLogType{10229}).GetSymbolType(), 95);
    EXPECT_EQ(CStatusLogReceived(BusLogType{10232}).GetSymbolType(), 95);
    EXPECT_EQ(CStatusLogReceived(95).GetTypeName(), "StatusLogReceived");
    EXPECT_THAT(
        [] { CStatusLogReceived(122); },
        ThrowsMessage<std::runtime_error>("CStatusLogReceived: Log type AUDIT_EVENT is not status log"));
    // Type 167 passes the delta check and is stopped by the product check, hence the longer text.
    EXPECT_THAT(
        [] { CStatusLogReceived(167); },
        ThrowsMessage<std::runtime_error>("CStatusLogReceived: Log type APPLIEDPOLICYPRODUCTS_STATUS is not "
                                          "status log, but a multi product status log"));
    // The wrapper selects the constructor for bus types; a bare 10230 would be taken as a symbol
    // type.
    EXPECT_THAT([] { CStatusLogReceived(BusLogType{10230}); },
                ThrowsMessage<std::runtime_error>("GetLogType: bus mesage type 10230 is not a log"));
    // The error of the failed lookup passes through unchanged. Its text is the one libstdc++ uses,
    // and another standard library may word it differently.
    EXPECT_THAT([] { CStatusLogReceived(9999); }, ThrowsMessage<std::out_of_range>("unordered_map::at"));
}

TEST(LogMessagesTest, StatusLogValidationTexts)
{
    // Each case pairs a change to the second row with the full error text. The case without
    // ThreatName also adds symbol 5, which shows that a missing mandatory symbol is reported
    // before a superfluous one. The UUID length text carries no row number.
    const struct
    {
        std::function<void(CRawRow&)> spoil;
        std::string text;
    } cases[] = {
        {[](CRawRow& row) { row.repeatFirst = true; },
         "CStatusLogReceived [ACTIVETHREATS_STATUS][Row: 1]: Symbol '1717' cannot be repeated (multiple "
         "value error)"},
        {[](CRawRow& row) { row.RemoveSymbol(Threats::ThreatName), row.AddInt64(5, 1); },
         "CStatusLogReceived [ACTIVETHREATS_STATUS][Row: 1]: Container is missing symbol '1723' (symbol is "
         "mandatory)"},
        {[](CRawRow& row) { row.AddInt64(5, 1); },
         "CStatusLogReceived [ACTIVETHREATS_STATUS][Row: 1]: Unexpected symbol '5' (superfluous symbol "
         "value)"},
        {[](CRawRow& row) { row.AddString(Threats::ScannerId, "x"); },
         "CStatusLogReceived [ACTIVETHREATS_STATUS][Row: 1]: Unexpected symbol '1725' datatype"},
        {[](CRawRow& row) { row.shortUuid = std::string(kUuid).substr(1); },
         "CStatusLogReceived [ACTIVETHREATS_STATUS]: Symbol value '1234567-89ab-cdef-0123-456789abcdef' has "
         "unexpected length (expected: 36)"},
    };
    // With no rows there is nothing to check, so not even mandatory columns are demanded.
    CStatusLogReceived empty(95);
    EXPECT_NO_THROW(empty.Validate());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CStatusLogReceived log(95);
        // A valid row goes first, which puts the spoiled one at index 1 and explains "Row: 1" in
        // the texts.
        log.GetSymbolContainer()->AddRow(ThreatRow());
        auto row = std::make_shared<CRawRow>(*ThreatRow());
        log.GetSymbolContainer()->AddRow(row);
        // Proves the raw row valid while its switches are off, so the later failure comes from the
        // spoiling alone.
        EXPECT_NO_THROW(log.Validate());
        // The log holds the same row object, so the change reaches it without adding the row
        // again.
        c.spoil(*row);
        EXPECT_THAT([&] { log.Validate(); }, ThrowsMessage<std::runtime_error>(c.text));
        EXPECT_FALSE(log.IsValid());
    }
}

TEST(LogMessagesTest, PersistedMessagesReportTheirBusTypesAndNames)
{
    // An empty record is enough, because the reported type and name follow from the symbol type.
    auto record = std::make_shared<CSymbolContainer>();
    const struct
    {
        std::int32_t symbolType;
        std::int32_t busType;
        std::string name;
    } events[] = {{122, 10295, "EventLog_AUDIT_EVENT"},
                  {95, 10229, "EventLog_ACTIVETHREATS_STATUS"},
                  {96, 10232, "EventLog_ACTIVETHREATS_HISTORY"}};
    for (const auto& c : events)
    {
        CEventLogPersisted log(c.symbolType, record);
        EXPECT_EQ(static_cast<std::int32_t>(log.GetType()), c.busType);
        EXPECT_EQ(log.GetTypeName(), c.name);
    }
    // The history type 96 is reported under the status log's name and with the same bus type as
    // 95.
    for (const std::int32_t symbolType : {95, 96})
    {
        CStatusLogPersisted log(symbolType);
        EXPECT_EQ(static_cast<std::int32_t>(log.GetType()), 10231);
        EXPECT_EQ(log.GetTypeName(), "StatusLogPersisted_ACTIVETHREATS_STATUS");
    }
    EXPECT_THAT([] { CStatusLogPersisted(122); },
                ThrowsMessage<std::runtime_error>("Invalid message type for delta log"));

    CEventLogReceived received(CEventLogReceived::AuditBusLogType);
    // Shares the record of the received message; the lock checks below rely on that.
    CEventLogPersisted persisted(122, received.GetSymbolContainer());
    // Two separate empty records compare equal, so content decides and not the pointer.
    EXPECT_TRUE(persisted.IsEqual(CEventLogPersisted(122, std::make_shared<CSymbolContainer>())));
    // Both records are empty here, so the difference comes from the log types 122 and 95.
    EXPECT_FALSE(persisted.IsEqual(CEventLogPersisted(95, record)));
    persisted.SetReadOnly();
    EXPECT_TRUE(received.GetSymbolContainer()->IsLocked());
    // Freezing the persisted message also blocks writes through the received one, as both hold one
    // record.
    EXPECT_THROW(received.GetSymbolContainer()->AddBool(1, true), std::runtime_error);

    auto rows = std::make_shared<Common::Logs::CMultiSymbolContainer>();
    rows->AddRow(ThreatRow());
    CStatusLogPersisted status(95, rows);
    status.SetReadOnly();
    // The lock travels from the message through the row set down to the single row.
    EXPECT_TRUE(rows->GetRow(0)->IsLocked());
}

}  // namespace
}  // namespace Brix::Common::Message::Logs
