// The plug-ins in the logs ETL mapper's road: batches of received logs
// through ProcessETLData on a database made by the installer.
#include <gtest/gtest.h>

#include "database/etl/LogsETLMapper.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/etl/plugins/ProcessDGTLogsToStorage.h"
#include "database/etl/plugins/tests/PluginFixture.h"
#include "database/etl/testing/LogValues.h"
#include "database/etl/testing/TestTranslator.h"
#include "database/groups/DGMemStorage.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/odbc/ModuleFeatureToggling.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CSerializedRow;
using Brix::Common::Database::ETLProcessOptions;
using Brix::Common::Database::SerializedRowsByLogType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CLogsETLMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CModuleFeatureToggling;
using Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::DGMemStorage;
using Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CProcessDGTLogsToStorage;

constexpr std::int32_t kConnected = 6;
constexpr std::int32_t kContent = 10;
constexpr std::int32_t kThreat = 93;
constexpr std::int32_t kAlert = 162;
constexpr std::int32_t kRelease = 263;
constexpr std::int32_t kAdd = 268;
// Computers A and B send the logs; the server makes the mute logs.
constexpr int kSourceA = 601;
// These numbers only feed TestUuid. They are not database ids: those are sourceA and sourceB,
// which the fixture gets from the mapper.
constexpr int kSourceB = 602;
constexpr int kServer = 600;

using Fill = std::function<void(Brix::Common::Logs::ISymbolContainer&)>;

// A received log of computer `source` with the test values of `number`,
// changed by `fill`.
CSerializedRow Row(std::int32_t logType, int number, int source, const Fill& fill = {})
{
    CSerializedRow row;
    row.data = Values(logType, number);
    // The symbol that holds the source uuid depends on the log type, so it is looked up in the
    // registry instead of being fixed here.
    row.data->SetUuid(
        Brix::Common::Logs::GetLogTypeRegistry().GetLogDescriptor(logType)->GetSourceUuidSymbol(logType),
        TestUuid(source));
    // The changes come after the test values and the source uuid, so `fill` has the last word on
    // any symbol.
    if (fill)
        fill(*row.data);
    // `number` is also the sequence number. Logs of one type from one source therefore need
    // different numbers within a test, or they are repeats of the same log.
    row.metadata =
        std::make_shared<Brix::Common::Logs::CMetadata>(logType, number, logType == kContent ? 1 : -1);
    return row;
}

// Replaces or drops a symbol that the test values may already contain. It is removed in both
// cases, so no default value can stay behind when `present` is false.
void Set(Brix::Common::Logs::ISymbolContainer& data, std::int32_t symbol, bool present, const Fill& add)
{
    data.RemoveSymbol(symbol);
    if (present)
        add(data);
}

// Computer `computer` connected at 10:00 plus `second` from `host`.
CSerializedRow Connected(int number, int computer, int second, const std::string& host)
{
    // The sender is A for every connection, even when B or an unknown computer is the one that
    // connected; that computer is named by symbol 115 alone. An empty host leaves the log without
    // symbol 3162.
    return Row(kConnected, number, kSourceA,
               [&](auto& data)
               {
                   data.SetUuid(115, TestUuid(computer));
                   data.SetTime(114, UtcTime(2026, 12, 3, 10, 0, second));
                   Set(data, 3162, !host.empty(), [&](auto& d) { d.AddString(3162, host); });
               });
}

CSerializedRow Added(int number, int item, int source)
{
    return Row(kAdd, number, source,
               [&](auto& data)
               {
                   data.SetUuid(5513, TestUuid(item));
                   data.SetBool(5514, false);
               });
}

// An add log reduced to its item: the seven symbols are taken out and the item uuid is set. The
// tests expect such a log to delete the rows its own source has for the item and to leave no row
// itself.
CSerializedRow Marker(int number, int item, int source)
{
    auto row = Row(kAdd, number, source);
    for (const std::int32_t symbol : {5511, 5508, 5510, 5509, 5512, 5567, 5783})
        row.data->RemoveSymbol(symbol);
    row.data->SetUuid(5513, TestUuid(item));
    return row;
}

CSerializedRow Released(int number, int item, int source)
{
    // A release log names its item in symbol 5503, an add log in 5513; equal `item` numbers are
    // what ties the two together.
    return Row(kRelease, number, source, [&](auto& data) { data.SetUuid(5503, TestUuid(item)); });
}

CSerializedRow AlertRow(int number, int second, const std::string& link)
{
    return Row(kAlert, number, kSourceA,
               [&](auto& data)
               {
                   data.SetTime(3317, UtcTime(2026, 12, 3, 11, 0, second));
                   data.SetString(3327, link);
               });
}

CSerializedRow HandledThreat(int number)
{
    return Row(kThreat, number, kSourceA,
               [](auto& data)
               {
                   // The log says handled but carries no resolved flag, so a stored Resolved of 1
                   // can only have been set on the way to the table.
                   data.SetBool(1684, true);
                   data.RemoveSymbol(3439);
               });
}

CSerializedRow Content(int number, int source)
{
    return Row(kContent, number, source, [](auto& data) { data.SetInt64(166, 1); });
}

// Each test gets its own database and mapper. The constructor makes the source ids and aggregate
// rows that the expectations rely on, Process sends a batch and checks every row's result, and the
// query helpers turn the stored state into short texts.
class PluginsThroughProcessETLDataTest : public testing::Test
{
protected:
    PluginsThroughProcessETLDataTest()
        : mapper(std::make_shared<CLogsETLMapper>(0, db.Pool(), std::make_shared<CModuleFeatureToggling>(),
                                                  TestUuid(kServer), nullptr))
    {
        // The server and the two computers are static objects; A and B have aggregate rows.
        std::vector<CSerializedRow> sources{Row(kAdd, 1, kServer), Row(kAdd, 1, kSourceA),
                                            Row(kAdd, 1, kSourceB)};
        // Writes the ids into the rows of the vector, so A and B must stay at positions 1 and 2.
        // These rows are not processed, which leaves their sequence number 1 free for the tests.
        mapper->ResolveSourceIds(sources);
        sourceA = sources[1].sourceId;
        sourceB = sources[2].sourceId;
        // Connections update existing aggregate rows only. Without these two rows the connection
        // test would have nothing to update; computer 699 is left out on purpose there.
        db.Execute("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES (" +
                   std::to_string(sourceA) + ", UNHEX('" + TestUuidHex(kSourceA) + "')), (" +
                   std::to_string(sourceB) + ", UNHEX('" + TestUuidHex(kSourceB) + "'))");
    }

    // The batch is a copy because the mapper writes each row's result into it. A failed row is
    // reported with its log type and message, and the remaining rows are still checked.
    void Process(SerializedRowsByLogType batch, ETLProcessOptions options = {})
    {
        mapper->ProcessETLData(batch, translator, options);
        for (const auto& [logType, rows] : batch)
            for (const auto& row : rows)
                EXPECT_TRUE(row.result.succeeded) << logType << ": " << row.result.message;
    }
    std::string AddRows() const
    {
        // Gives one "item|from A|released" text per row: "01|0|1" is item 1, not sent by A,
        // released. For the same item the row of B sorts before that of A, since 0 comes before 1.
        return db.Rows(
            "SELECT RIGHT(HEX(QuarantineItemUuid), 2), SourceUuid_id = " + std::to_string(sourceA) +
            ", Released FROM tblf_mailquarantineadd_event ORDER BY QuarantineItemUuid, SourceUuid_id = " +
            std::to_string(sourceA));
    }
    std::string Link() const
    {
        return db.Rows(
            "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = 'orvath-last-link'");
    }

    // The order of the members matters: they are initialized as declared, and the mapper's
    // initializer already needs the pool of `db`.
    CPluginDatabase db{"etlpluginsroad"};
    CCountedRetryWaits waits;
    std::shared_ptr<Brix::Common::Kernel::ITranslator> translator = std::make_shared<CTestTranslator>();
    std::shared_ptr<CLogsETLMapper> mapper;
    std::int32_t sourceA = 0;
    std::int32_t sourceB = 0;
};

TEST_F(PluginsThroughProcessETLDataTest, EveryPluginDoesItsPartOfABatch)
{
    auto storage = std::make_shared<DGMemStorage>();
    // Only the dynamic-group plug-in is added here, because it needs the test's storage. The other
    // effects checked below have to come from what the mapper sets up itself.
    mapper->AddPlugin(std::make_shared<CProcessDGTLogsToStorage>(storage));
    // Counted before the batch, so that the later comparison shows no row was added without
    // assuming an empty table.
    const std::string counterBefore = db.Rows("SELECT COUNT(*) FROM tblf_computer_connected_event");

    // The later connection of A is listed first, so the time has to decide and not the position.
    // Both connections of B are at second 5, which makes the tie.
    Process({{kConnected,
              {Connected(1, kSourceA, 7, "late-host"), Connected(2, kSourceA, 3, "early-host"),
               Connected(3, kSourceB, 5, "first-host"), Connected(4, kSourceB, 5, "second-host"),
               Connected(5, 699, 9, "unknown")}},
             {kContent, {Content(1, kSourceA), Content(2, kSourceA), Content(3, kSourceB)}},
             {kThreat, {HandledThreat(1)}},
             {kAlert,
              {AlertRow(1, 1, "https://edr.example/console/detection/1"),
               AlertRow(2, 2, "https://edr.example/console/detection/2")}},
             {kRelease, {Released(1, 2, kSourceA)}},
             {kAdd, {Added(1, 1, kSourceA), Added(2, 1, kSourceB), Added(3, 2, kSourceA)}}});

    // The latest connection per computer, a tie keeping the first; no row added, no fact row.
    EXPECT_EQ(
        db.Rows("SELECT computer_id = " + std::to_string(sourceA) +
                ", computer_connected, remote_host, mccel FROM tbl_computers_aggr ORDER BY computer_id = " +
                std::to_string(sourceA)),
        "0|2026-12-03 10:00:05|first-host|1;1|2026-12-03 10:00:07|late-host|1");
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_computer_connected_event"), counterBefore);

    // The dynamic-group storage reloaded exactly A and B.
    EXPECT_EQ(storage->GetPendingCount(), 2u);
    // Reloaded computers are pending until the merge, so the count is taken before it and the
    // matching is tested after it.
    storage->Merge();
    const auto keysA = StoredTemplateKeys(db, sourceA);
    const auto keysB = StoredTemplateKeys(db, sourceB);
    EXPECT_EQ(keysA.size(), 2u);
    EXPECT_EQ(keysB.size(), 1u);
    EXPECT_EQ(storage->MatchComputers(keysA), (std::vector<std::int32_t>{sourceA}));
    EXPECT_EQ(storage->MatchComputers(keysB), (std::vector<std::int32_t>{sourceB}));

    // The handled threat is stored resolved; one mute log follows with a CSN of its own.
    const std::string threatCsn = db.Rows("SELECT CSN FROM tblf_threat_event");
    EXPECT_EQ(db.Rows("SELECT Resolved FROM tblf_threat_event"), "1");
    EXPECT_EQ(
        db.Rows(
            "SELECT ThreatCSN, CSN <> ThreatCSN, SourceUuid_id > 0 FROM tblf_threatsmutebrixtoorvath_event"),
        threatCsn + "|1|1");

    // The console link, once.
    EXPECT_EQ(Link(), "https://edr.example");

    // The release of item 2 came before its add row in the same request and still marked it.
    EXPECT_EQ(AddRows(), "01|0|0;01|1|0;02|1|1");

    // A's markers delete A's rows only; B's release marks B's row only; B's marker of an item of A's leaves
    // it.
    db.Execute("UPDATE tbl_key_value_pairs SET pair_value = 'forged' WHERE pair_key = 'orvath-last-link'");
    // Before this batch the rows are item 1 of B, item 1 of A and the released item 2 of A. The
    // release marks B's item 1, the first marker deletes A's item 1, and the second finds no row
    // of B for item 2. That leaves "01|0|1;02|1|1".
    Process({{kAlert, {AlertRow(3, 9, "https://edr.example/console/detection/3")}},
             {kRelease, {Released(2, 1, kSourceB)}},
             {kAdd, {Marker(4, 1, kSourceA), Marker(5, 2, kSourceB)}}});
    EXPECT_EQ(AddRows(), "01|0|1;02|1|1");
    EXPECT_EQ(Link(), "forged") << "the same console is not written again";
}

TEST_F(PluginsThroughProcessETLDataTest, RepeatedPlanTransactionsAndTheRecovery)
{
    // Stored before the failing plug-ins are added; otherwise this batch would use up the one
    // failure meant for the add logs below.
    Process({{kAdd, {Added(1, 1, kSourceA), Added(2, 2, kSourceA)}}});
    mapper->AddPlugin(std::make_shared<CDeadlockFirstCommit>(kAdd));
    mapper->AddPlugin(std::make_shared<CDeadlockFirstCommit>(kThreat));

    // Both plan transactions deadlock at their first commit and are repeated.
    Process({{kThreat, {HandledThreat(1)}}, {kAdd, {Added(3, 3, kSourceA), Marker(4, 1, kSourceA)}}});
    // One wait for each of the two plan transactions: each fails once and succeeds when repeated.
    EXPECT_EQ(*waits.count, 2);
    EXPECT_EQ(AddRows(), "02|1|0;03|1|0") << "the deletion was repeated with its transaction";
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_threatsmutebrixtoorvath_event"), "1");
    EXPECT_EQ(
        db.Rows(
            "SELECT ThreatCSN = (SELECT CSN FROM tblf_threat_event) FROM tblf_threatsmutebrixtoorvath_event"),
        "1");

    // Replayed from a backup, a handled threat stays as it was and gives no mute log.
    Process({{kThreat, {HandledThreat(2)}}}, ETLProcessOptions{false, true});
    // Threat 1 keeps its 1 from the normal run, while threat 2 is stored with 0 although its
    // handled flag is set. The count below stays at the one mute log of threat 1.
    EXPECT_EQ(db.Rows("SELECT sequence_no, Resolved FROM tblf_threat_event ORDER BY sequence_no"), "1|1;2|0");
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM tblf_threatsmutebrixtoorvath_event"), "1");
}

}  // namespace
}  // namespace Brix::Testing
