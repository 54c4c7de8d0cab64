/*
 * Checks a store that packs the rows of a log type into compressed blocks of one backup table and
 * gives them back through a callable reader. The tests fill a scratch database with source rows,
 * run the backup and compare what the reader returns with the source, or look at the table
 * directly with SQL. A reader is called repeatedly; a call hands over rows, and a flag in its
 * result marks the end. Blocks are addressed by id, so ids from the list of sizes serve as
 * offsets. The database log is shared, so it is cleared before a run whose lines are counted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <regex>

#include "database/logmappers/LogBackupBlock.h"
#include "database/logmappers/LogBackuper.h"
#include "database/logmappers/tests/BackupFixture.h"
#include "database/logs/CompressedBlob.h"
#include "database/pool/tests/DatabaseTestSupport.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Common::Database::CBackedUpRow;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CBackupFixture;
using Brix::Testing::DatabaseLog;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryLong;
using Brix::Testing::QueryText;
using Brix::Testing::ReadBack;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Used as the limit on blocks, far above the number of blocks made here, so that nothing is cut
// off.
constexpr std::int64_t kAll = 100000000000;

// Wraps the query as a scalar subquery and casts it to text, because QueryText returns a string;
// the query must therefore give one row with one column.
int Count(const std::string& cs, const std::string& sql)
{
    return std::stoi(QueryText(cs, "SELECT CAST((" + sql + ") AS CHAR)"));
}

// The backed-up rows equal the source rows: order, keys and symbols.
void ExpectSameRows(const std::vector<CBackedUpRow>& restored, const std::vector<LogRow>& source)
{
    // ASSERT leaves only this helper, not the calling test. It is needed because the loop indexes
    // both vectors up to the source's size.
    ASSERT_EQ(restored.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(restored[i].sequenceNumber, source[i].sequenceNo);
        EXPECT_EQ(restored[i].keyFrameNumber, source[i].keyframeNo);
        // The record is dereferenced on the next line, so a missing one has to stop the comparison
        // here.
        ASSERT_TRUE(restored[i].record);
        EXPECT_TRUE(restored[i].record->IsEqual(*source[i].symbols));
    }
}

// Writes two upper-case digits per byte, high half first, for use inside UNHEX: 'x' is 0x78 and
// becomes "78".
std::string Hex(const std::string& bytes)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string text;
    // The loop variable is unsigned because a plain char may be signed, and a byte such as 0x9C
    // would then give a negative index into the digits.
    for (const unsigned char byte : bytes)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Picks log entries, not text lines: one entry can hold several phases separated by newlines,
// which is why the callers expect a single element.
std::vector<std::string> PhaseLines()
{
    std::vector<std::string> lines;
    for (const auto& line : DatabaseLog()->Lines())
        if (line.find("Phase ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Walks through the whole life of the backup table: created by the first store, filled, read,
// found by a second store, dropped and created anew by a third. The later checks depend on the
// earlier steps, so their order matters.
TEST(LogBackuperTest, BackupAndRestoreKeepEveryRowOfEachLogTypeInReadingOrder)
{
    CBackupFixture db;
    db.AddComputers(30);
    db.AddFacts(1, 2500, 40);
    CLogBackuper backup(db.Pool(), DatabaseType::MySQL);
    EXPECT_FALSE(backup.BackupTableExisted());
    // 16,776,192 is 16 MiB (16,777,216) less 1,024 bytes.
    EXPECT_EQ(backup.GetMaxBlockSize(), 16776192);

    DatabaseLog()->Clear();
    db.Backup(backup, {CBackupFixture::kConnectedType, CBackupFixture::kFactType, CBackupFixture::kEmptyType},
              16777216);
    EXPECT_TRUE(DatabaseLog()->Contains("Going to backup log type: COMPUTER_CONNECTED_EVENT"));
    EXPECT_TRUE(DatabaseLog()->Contains("Backup of log type AUDIT_EVENT done"));
    // One line per phase, "total time" first.
    const auto phases = PhaseLines();
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_TRUE(std::regex_search(
        phases[0], std::regex("Phase total time  took [0-9]+\nPhase writing to backup  took [0-9]+\n")))
        << phases[0];

    // One block per type, in the order of the types; an empty type has one
    // block of count 0.
    EXPECT_EQ(QueryText(db.Cs(), "SELECT GROUP_CONCAT(logType ORDER BY id) FROM tbl_logbackup_prevlogs"),
              "6,122,101");
    // logSize is the length of the data as stored, after compression, and not the size of the rows
    // inside.
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_logbackup_prevlogs WHERE logSize <> LENGTH(logData)"),
              0);
    const auto empty = backup.ReadOldLogsSizes(CBackupFixture::kEmptyType, -1, kAll);
    ASSERT_EQ(empty.size(), 1u);
    const std::string emptyBlock = Brix::Common::Logs::DecompressBlob(QueryLong(
        db.Cs(), "SELECT logData FROM tbl_logbackup_prevlogs WHERE id = " + std::to_string(empty[0].second)));
    // The four zero bytes are the record count with which a block starts; no record follows it.
    EXPECT_EQ(emptyBlock, std::string(4, '\0'));

    const auto connected = db.ReadSource(CBackupFixture::kConnectedType);
    // Of the 30 computers added only 20 give a source row. The fixed number keeps the comparison
    // below from passing on two empty lists.
    ASSERT_EQ(connected.size(), 20u);
    ExpectSameRows(ReadBack(backup.ReadOldLogs(CBackupFixture::kConnectedType, -1, kAll)).rows, connected);

    // Batches of 1,001 rows are handed over during the reading, the rest at
    // the end; a call takes whatever is queued.
    auto reader = backup.ReadOldLogs(CBackupFixture::kFactType, -1, kAll);
    const auto facts = ReadBack(reader);
    ExpectSameRows(facts.rows, db.ReadSource(CBackupFixture::kFactType));
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < facts.sizes.size(); ++i)
    {
        SCOPED_TRACE(i);
        // 2,500 rows are two batches of 1,001 and 498 left over. A call may take one batch or
        // several at once, so a size is checked as a multiple of 1,001, and the last call has to
        // bring the 498 together with the end.
        const std::size_t rest = i + 1 == facts.sizes.size() ? 2500 % 1001 : 0;
        EXPECT_EQ((facts.sizes[i] - rest) % 1001, 0u);
        bytes += facts.results[i].bytes;
    }
    // The byte counts of the calls add up to the size of the symbol data alone, without block or
    // record headers.
    std::uint64_t symbolBytes = 0;
    for (const auto& row : facts.rows)
        symbolBytes += row.record->GetBinarySize();
    EXPECT_EQ(bytes, symbolBytes);
    // After the end, again the end at once.
    std::vector<CBackedUpRow> after;
    const auto again = reader(after);
    EXPECT_TRUE(again.last);
    EXPECT_TRUE(after.empty());

    EXPECT_TRUE(ReadBack(backup.ReadOldLogs(CBackupFixture::kEmptyType, -1, kAll)).rows.empty());
    const auto unknown = ReadBack(backup.ReadOldLogs(77, -1, kAll));
    EXPECT_TRUE(unknown.rows.empty());
    // A type without any block still needs one call, the one that reports the end.
    EXPECT_EQ(unknown.results.size(), 1u);

    // A second store finds the table and leaves it as it is.
    CLogBackuper second(db.Pool(), DatabaseType::MySQL);
    EXPECT_TRUE(second.BackupTableExisted());
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_logbackup_prevlogs"), 3);
    second.DropBackupTable();
    EXPECT_EQ(
        Count(db.Cs(),
              "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name "
              "= 'tbl_logbackup_prevlogs'"),
        0);
    // The answer was fixed when the store was made, so dropping the table does not change it.
    EXPECT_TRUE(second.BackupTableExisted());
    // The table is already gone, and a second drop is an error instead of being ignored.
    EXPECT_THROW(second.DropBackupTable(), std::exception);

    DatabaseLog()->Clear();
    CLogBackuper third(db.Pool(), DatabaseType::MySQL);
    EXPECT_FALSE(third.BackupTableExisted());
    // Without types the table made by the constructor stays empty, and the phase text has the
    // total but no writing phase.
    db.Backup(third, {}, 0);
    EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_logbackup_prevlogs"), 0);
    ASSERT_EQ(PhaseLines().size(), 1u);
    EXPECT_TRUE(std::regex_search(PhaseLines()[0], std::regex("Phase total time  took [0-9]+\n$")));
}

// Records whose symbol data is just too long, exactly as long as an empty
// block takes, and small ones around them.
TEST(LogBackuperTest, OversizeRecordIsSkippedAndABlockThatDoesNotCompressIsStoredWhole)
{
    CBackupFixture db;
    // A block starts with a 4-byte count and a record has a 24-byte header, so this is the most
    // symbol data that a block with a single record can take.
    const std::size_t largest = CLogBackuper::kMaxBlockSizeMySql - 4 - 24;
    // FactOverhead takes off what the record needs besides its payload, so that the whole symbol
    // data comes to `largest`; the size check at the end of the test confirms it.
    std::string random(largest - CBackupFixture::FactOverhead(3), '\0');
    // Random bytes do not compress, and the fixed seed makes the run repeatable.
    std::mt19937_64 generator(7);
    for (auto& byte : random)
        byte = static_cast<char>(generator());
    db.AddFacts(1, 1, 10);
    // One byte over the limit. A run of equal letters would compress to very little, yet the
    // record is skipped, since the limit applies to the size before compression.
    db.AddFact(2, std::string(largest - CBackupFixture::FactOverhead(2) + 1, 'x'));
    db.AddFact(3, random);
    db.AddFacts(4, 4, 10);

    CLogBackuper backup(db.Pool(), DatabaseType::MySQL);
    DatabaseLog()->Clear();
    db.Backup(backup, {CBackupFixture::kFactType}, 16777216);
    EXPECT_TRUE(DatabaseLog()->Contains(
        "A log was skipped because it did not fit into MySQL buffer of logType: AUDIT_EVENT"));

    // Row 1 alone (written when row 2 came), row 3 filling a block, row 4.
    const auto sizes = backup.ReadOldLogsSizes(CBackupFixture::kFactType, -1, kAll);
    ASSERT_EQ(sizes.size(), 3u);
    // Compressing random data makes it slightly longer, so the stored block exceeds the block
    // limit and is held against the larger bound of MaxStoredSize instead.
    EXPECT_GT(sizes[1].first, CLogBackuper::kMaxBlockSizeMySql);
    EXPECT_LE(static_cast<std::size_t>(sizes[1].first),
              CLogBackupBlock::MaxStoredSize(CLogBackuper::kMaxBlockSizeMySql));

    const auto restored = ReadBack(backup.ReadOldLogs(CBackupFixture::kFactType, -1, kAll)).rows;
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_EQ(restored[0].sequenceNumber, 1001);
    // Source row n carries the sequence number n + 1000, so the gap at 1002 is the skipped row.
    EXPECT_EQ(restored[1].sequenceNumber, 1003);
    EXPECT_EQ(restored[2].sequenceNumber, 1004);
    EXPECT_EQ(restored[1].record->GetBlob(CBackupFixture::kPayload), random);
    EXPECT_EQ(restored[1].record->GetBinarySize(), largest);
}

// Blocks of one type after the first are written in the middle of the
// type; when a later insert fails, the transactions committed before it
// keep their blocks.
TEST(LogBackuperTest, BudgetDecidesWhichBlocksOutliveAFailingInsert)
{
    CBackupFixture db;
    // Records of 1 MiB and a little: 15 fit into one block, 60 make four.
    db.AddFacts(1, 60, 1 << 20);
    const auto source = db.ReadSource(CBackupFixture::kFactType);
    ASSERT_EQ(source.size(), 60u);

    // Kept outside the scope because the cases further down derive a budget from the first block's
    // stored size.
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    {
        CLogBackuper backup(db.Pool(), DatabaseType::MySQL);
        db.Backup(backup, {CBackupFixture::kFactType}, 0);
        sizes = backup.ReadOldLogsSizes(CBackupFixture::kFactType, -1, kAll);
        // Sixteen payloads of 1,048,576 bytes are already 16,777,216 bytes, more than the
        // 16,776,192 of a block, so a block closes after 15 records.
        ASSERT_EQ(sizes.size(), 4u);
        ExpectSameRows(ReadBack(backup.ReadOldLogs(CBackupFixture::kFactType, -1, kAll)).rows, source);

        // Size first, in ascending id; offset and limit select blocks by id.
        EXPECT_EQ(std::to_string(sizes[0].first),
                  QueryText(db.Cs(), "SELECT CAST(logSize AS CHAR) FROM tbl_logbackup_prevlogs WHERE id = " +
                                         std::to_string(sizes[0].second)));
        for (std::size_t i = 1; i < sizes.size(); ++i)
            EXPECT_GT(sizes[i].second, sizes[i - 1].second);
        // The offset is exclusive: the block with the given id is not returned.
        EXPECT_THAT(backup.ReadOldLogsSizes(CBackupFixture::kFactType, sizes[1].second, kAll),
                    ElementsAre(sizes[2], sizes[3]));
        EXPECT_THAT(backup.ReadOldLogsSizes(CBackupFixture::kFactType, -1, 2),
                    ElementsAre(sizes[0], sizes[1]));
        EXPECT_TRUE(backup.ReadOldLogsSizes(CBackupFixture::kFactType, sizes[3].second, kAll).empty());
        // Two blocks of 15 records hold rows 1 to 30, so the sequence numbers end at 1030 and the
        // third block goes on with 1031.
        const auto firstTwo = ReadBack(backup.ReadOldLogs(CBackupFixture::kFactType, -1, 2)).rows;
        ASSERT_EQ(firstTwo.size(), 30u);
        EXPECT_EQ(firstTwo.back().sequenceNumber, 1030);
        const auto lastTwo =
            ReadBack(backup.ReadOldLogs(CBackupFixture::kFactType, sizes[1].second, kAll)).rows;
        ASSERT_EQ(lastTwo.size(), 30u);
        EXPECT_EQ(lastTwo.front().sequenceNumber, 1031);
        EXPECT_TRUE(
            ReadBack(backup.ReadOldLogs(CBackupFixture::kFactType, sizes[3].second, kAll)).rows.empty());
        // The next store must start with an empty table, or the trigger's count of three would be
        // reached too early.
        backup.DropBackupTable();
    }

    // The fourth block cannot be inserted (its log type becomes NULL): a budget of 0 has committed the
    // three before it, one between one and two blocks' size the first two,
    // a large one none.
    const auto block = static_cast<std::uint64_t>(sizes[0].first);
    // With one and a half blocks as budget, the first two together exceed it and are committed;
    // the third then sits in an open transaction and is lost with the fourth. Under 16,777,216 the
    // three compressed blocks stay in one transaction, which is rolled back as a whole.
    struct Case
    {
        std::uint64_t budget;
        int blocksKept;
    } const cases[] = {{0, 3}, {block + block / 2, 2}, {16777216, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.budget);
        CLogBackuper backup(db.Pool(), DatabaseType::MySQL);
        // On the fourth insert the count is 3 and the log type is set to NULL, which makes MySQL
        // refuse the row. The trigger also counts rows of the transaction still open, so the
        // failure comes at the same block whatever the budget.
        ExecuteOn(db.Cs(),
                  "CREATE TRIGGER backup_full BEFORE INSERT ON tbl_logbackup_prevlogs FOR EACH ROW SET "
                  "NEW.logType = "
                  "IF((SELECT COUNT(*) FROM tbl_logbackup_prevlogs) >= 3, NULL, NEW.logType)");
        EXPECT_THAT([&] { db.Backup(backup, {CBackupFixture::kFactType}, c.budget); },
                    ::testing::Throws<std::exception>(
                        ::testing::Property(&std::exception::what, HasSubstr("cannot be null"))));
        EXPECT_EQ(Count(db.Cs(), "SELECT COUNT(*) FROM tbl_logbackup_prevlogs"), c.blocksKept);
        // MySQL drops a trigger together with its table, so the next case can create backup_full
        // again.
        backup.DropBackupTable();
    }
}

// A stored block the reading cannot use fails the reader, at once and on
// every later call, instead of leaving it waiting.
TEST(LogBackuperTest, DamagedBlocksFailTheReaderWithTheirError)
{
    CBackupFixture db;
    db.AddFacts(1, 1200, 10);
    CLogBackuper backup(db.Pool(), DatabaseType::MySQL);
    db.Backup(backup, {CBackupFixture::kFactType}, 16777216);

    // A block that promises five records and then ends. The count is stored low byte first, so
    // setting byte 0 is enough.
    std::string countWithoutRecords(4, '\0');
    countWithoutRecords[0] = 5;
    // One record of three bytes that are no symbol data.
    std::string unparsable(28, '\0');
    // Byte 0 makes the count 1. The record's header takes bytes 4 to 27, and its length field
    // starts 16 bytes into it, at byte 20; the three bytes after the header are the data.
    unparsable[0] = 1;
    unparsable[20] = 3;
    unparsable += "xyz";
    struct Case
    {
        const char* what;
        std::string stored;
        std::string error;
    } const cases[] = {
        {"not compressed", "plain bytes", "Z_DATA_ERROR - The input data was corrupted or incomplete."},
        {"records missing", Brix::Common::Logs::CompressBlob(countWithoutRecords),
         "CLogBackuper::ReadOldLogs: a backup block ends inside its records"},
        {"symbol data that does not parse", Brix::Common::Logs::CompressBlob(unparsable),
         "Binary symbol data ends early"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the blocks of the case before, so that a case reads one good block and then one
        // damaged one.
        ExecuteOn(db.Cs(), "DELETE FROM tbl_logbackup_prevlogs WHERE logType = 77");
        // The damaged block follows a good block of another type's rows.
        ExecuteOn(db.Cs(),
                  "INSERT INTO tbl_logbackup_prevlogs (logType, logSize, logData) SELECT 77, logSize, "
                  "logData FROM tbl_logbackup_prevlogs WHERE logType = 122");
        ExecuteOn(db.Cs(),
                  "INSERT INTO tbl_logbackup_prevlogs (logType, logSize, logData) VALUES (77, 0, UNHEX('" +
                      Hex(c.stored) + "'))");
        auto reader = backup.ReadOldLogs(77, -1, kAll);
        // The reading loop runs on a second thread, so that the wait for its outcome can have a
        // time limit. The lambda holds a copy of the reader; the original is called further down
        // and has to fail as well.
        auto failed = std::async(std::launch::async,
                                 [reader]
                                 {
                                     std::size_t rows = 0;
                                     for (;;)
                                     {
                                         std::vector<CBackedUpRow> taken;
                                         // Reaching the end normally would fail the test, since
                                         // get() must rethrow the reader's error; the returned
                                         // number only gives the lambda a result.
                                         if (reader(taken).last)
                                             return rows;
                                         rows += taken.size();
                                     }
                                 });
        ASSERT_EQ(failed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_THAT([&] { failed.get(); }, ::testing::Throws<std::exception>(::testing::Property(
                                               &std::exception::what, HasSubstr(c.error))));
        std::vector<CBackedUpRow> taken;
        EXPECT_THROW(reader(taken), std::exception);
    }
}

// The fixture's pool writes the backup and a second pool with a single connection does the
// reading, so a connection that is not given back shows up at the next Acquire.
TEST(LogBackuperTest, ReaderDroppedHalfWayStopsTheReadingAndGivesItsConnectionBack)
{
    CBackupFixture db;
    db.AddFacts(1, 30000, 10);
    CLogBackuper backup(db.Pool(), DatabaseType::MySQL);
    db.Backup(backup, {CBackupFixture::kFactType}, 16777216);

    auto single = Brix::Testing::MakePool(db.Cs(), Brix::Testing::SingleConnection());
    {
        CLogBackuper reading(single.pool, DatabaseType::MySQL);
        auto reader = reading.ReadOldLogs(CBackupFixture::kFactType, -1, kAll);
        std::vector<CBackedUpRow> rows;
        // The queue holds at most about 20,000 rows: the reading is not over.
        EXPECT_FALSE(reader(rows).last);
        EXPECT_FALSE(rows.empty());
        // The copy and the original both go with this scope, before the store, because locals are
        // destroyed in reverse order. The reading has to stop once both are gone.
        auto copy = reader;
    }
    // The reading's thread has ended: the only connection is free at once.
    const auto probe = single.pool->Acquire(1, "probe");
    EXPECT_EQ(single.pool->GetConnectionCount(), 1);
    // No idle connection is left because the probe holds the only one.
    EXPECT_EQ(single.pool->GetIdleConnectionCount(), 0);
    single.pool->Shutdown();
}

TEST(LogBackuperTest, StatementsAndUnknownDatabaseType)
{
    // The engines differ in where the limit goes: MySQL takes it as LIMIT at the end, MSSQL as TOP
    // after SELECT, which leaves a trailing blank in the text.
    EXPECT_EQ(CLogBackuper::ReadOldLogsSizesSql(DatabaseType::MySQL, "tbl_logbackup_prevlogs", 10),
              "SELECT A.logSize, A.id FROM tbl_logbackup_prevlogs AS A WHERE logType=:logType<int> and "
              "id>:offset<bigint> ORDER BY A.id LIMIT 10");
    EXPECT_EQ(
        CLogBackuper::ReadOldLogsSizesSql(DatabaseType::MSSQL, "tbl_logbackup_prevlogs", 10),
        "SELECT TOP(10) A.logSize, A.id FROM tbl_logbackup_prevlogs AS A WHERE logType=:logType<int> and "
        "id>:offset<bigint> ORDER BY A.id ");
    EXPECT_THAT(CLogBackuper::CreateTableSql(DatabaseType::MySQL, "t"), HasSubstr("logData LONGBLOB"));
    EXPECT_THAT(CLogBackuper::CreateTableSql(DatabaseType::MSSQL, "t"),
                HasSubstr("IF object_id('dbo.t', 'U') is null"));

    DatabaseLog();
    // The value 2 is neither of the two engines used here, and it is refused before the null pool
    // matters.
    EXPECT_THAT([] { CLogBackuper(nullptr, static_cast<DatabaseType>(2)); },
                ThrowsMessage<std::runtime_error>("Unknown db"));
}

}  // namespace
