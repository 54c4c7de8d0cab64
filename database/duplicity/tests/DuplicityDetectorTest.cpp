/*
 * Checks the duplicate detector from its small helpers up to whole batches against a MySQL scratch
 * database. The helper and cache tests need no connection; the others fill a log table with known
 * keys, run the detector and compare its answer with the keys known to be missing. Result order is
 * not part of the contract tested, so most lists are sorted before comparison. Step counts are
 * read from the shared log, which has to be cleared before the run being measured.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "database/duplicity/DiffCodec.h"
#include "database/duplicity/DuplicityDetector.h"
#include "database/odbc/OtlStream.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{
namespace
{

using Items = std::vector<DuplicityItem>;
// Context() maps this log type to the test table; items of another type would find no table name
// there.
constexpr std::int32_t kLogType = 7;

/// A scratch database with a log table "tblf_dup_events" (SourceUuid_id,
/// sequence_no) and a number table nums(n) of 0 to 999 to fill it from.
class CEventTable
{
public:
    CEventTable()
    {
        m_db.Execute("CREATE TABLE digits (d INT)");
        m_db.Execute("INSERT INTO digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
        m_db.Execute("CREATE TABLE nums (n INT PRIMARY KEY)");
        // Joining the ten digits with themselves three times gives 10 * 10 * 10 rows: 4, 0 and 7
        // become 407. The digits have to be in place first.
        m_db.Execute("INSERT INTO nums SELECT a.d * 100 + b.d * 10 + c.d FROM digits a, digits b, digits c");
        // The key is not unique, so the table itself would accept the same pair twice; the tests
        // rely on their own inserts for distinct rows.
        m_db.Execute(
            "CREATE TABLE tblf_dup_events (SourceUuid_id INT NOT NULL, sequence_no BIGINT NOT NULL, "
            "KEY ix_source (SourceUuid_id, sequence_no))");
    }

    // The context points at this object's connection, so it must not outlive the table. The 0
    // selects the MySQL texts.
    DuplicityQueryContext Context() { return {0, &m_db.Admin(), {{kLogType, "tblf_dup_events"}}}; }
    const std::string& ConnectionString() const { return m_db.ConnectionString(); }
    otl_connect& Admin() { return m_db.Admin(); }
    void Execute(const std::string& sql) { m_db.Execute(sql); }
    std::int64_t QueryInt(const std::string& sql) { return m_db.QueryInt(sql); }

    // The select has to return the source and then the sequence number, because the columns are
    // read by position. The log type is not stored in the table and is filled in here.
    Items Read(const std::string& select)
    {
        Items items;
        otl_nocommit_stream stream(10000, select.c_str(), m_db.Admin());
        while (!stream.eof())
        {
            int source = 0;
            long long sequence = 0;
            stream >> source >> sequence;
            items.push_back({kLogType, source, sequence});
        }
        // The stream does not commit by itself, so the transaction opened by the read is ended
        // here.
        m_db.Admin().commit();
        return items;
    }

private:
    Brix::Testing::CAdminScratchDatabase m_db;
};

// Orders by sequence number first, which mixes the sources. The log type is left out, so this
// gives a fixed order just for lists of a single type, as in these tests.
void SortItems(Items& items)
{
    std::sort(items.begin(), items.end(),
              [](const DuplicityItem& a, const DuplicityItem& b)
              { return std::tie(a.sequenceNumber, a.sourceId) < std::tie(b.sequenceNumber, b.sourceId); });
}

/// The largest count logged after "Huge [#new:.., #steps:" or "Little ...".
int MaxSteps(const std::string& side)
{
    // The side goes into the pattern unescaped, so it has to be plain text such as "Little".
    const std::regex pattern(side + R"( \[#new:\d+, #steps:(\d+))");
    // Stays 0 when no line matches, which is how a test sees that this kind of look-up did not
    // run.
    int steps = 0;
    for (const std::string& line : Brix::Testing::DatabaseLog()->Lines())
    {
        std::smatch match;
        if (std::regex_search(line, match, pattern))
            steps = std::max(steps, std::stoi(match[1]));
    }
    return steps;
}

// Runs the helpers on tiny inputs, including empty ones, which must give empty results rather than
// errors.
TEST(DuplicityDetectorTest, ShortHelpers)
{
    CDuplicityDetector detector;
    EXPECT_TRUE(detector.UpdateLastSequence(1, 0));
    EXPECT_FALSE(detector.UpdateLastSequence(1, 0));
    // An unseen source is accepted whatever the number, even a negative one; only a known source
    // is compared with its last value.
    EXPECT_TRUE(detector.UpdateLastSequence(2, -4));
    EXPECT_TRUE(detector.UpdateLastSequence(1, 10));
    // A lower number is refused and leaves the 10 in place, as the next line checks.
    EXPECT_FALSE(detector.UpdateLastSequence(1, 3));
    EXPECT_EQ(detector.LastSequences().at(1), 10);

    EXPECT_TRUE(CDuplicityDetector::GroupByLogType({}).empty());
    EXPECT_TRUE(CDuplicityDetector::GroupIndicesBySource({{1, 1, 1}}, {}).empty());
    const Items items = {{1, 5, 1}, {2, 6, 2}, {1, 5, 3}};
    EXPECT_EQ(CDuplicityDetector::GroupByLogType(items).at(1), (CDuplicityDetector::IndexList{0, 2}));
    // The groups keep the order of the index list, not that of the items: {2, 1, 0} gives {2, 0}
    // for source 5.
    EXPECT_EQ(CDuplicityDetector::GroupIndicesBySource(items, {2, 1, 0}).at(5),
              (CDuplicityDetector::IndexList{2, 0}));

    Items appended;
    CDuplicityDetector::AppendItemsFromPairs({}, 4, appended);
    EXPECT_TRUE(appended.empty());
    // The pairs are source and sequence number, and they come out sorted by both whatever the
    // order they were given in.
    CDuplicityDetector::AppendItemsFromPairs({{7, 5}, {3, 9}, {3, 2}}, 4, appended);
    EXPECT_EQ(appended, (Items{{4, 3, 2}, {4, 3, 9}, {4, 7, 5}}));
}

// Compares whole query texts, so spacing counts as well. No query is run, which is why the
// connection can be null.
TEST(DuplicityDetectorTest, LookUpTextsOfBothEngines)
{
    // Given out of order on purpose: the texts have to list the keys sorted, so that the same keys
    // always give the same query.
    const CDuplicityDetector::PairSet pairs = {{14, 77}, {12, 5001}, {12, 5000}};
    const std::set<std::int32_t> sources = {77, 12, 14};
    DuplicityQueryContext context{0, nullptr, {{3, "fact_x"}}};
    EXPECT_EQ(CDuplicityDetector::LittleQueryText(context, pairs, 3),
              "SELECT SourceUuid_id, sequence_no FROM fact_x as _A WHERE (SourceUuid_id, sequence_no) IN "
              "((12,5000),(12,5001),(14,77))");
    EXPECT_EQ(CDuplicityDetector::HugeQueryText(context, sources, 3),
              "SELECT SourceUuid_id, sequence_no FROM fact_x as _A WHERE SourceUuid_id IN (12,14,77)");
    // SQL Server has no IN over pairs of columns, so the pairs become a VALUES table that is
    // joined, and the table name gets the dbo prefix.
    context.databaseType = 1;
    EXPECT_EQ(CDuplicityDetector::LittleQueryText(context, pairs, 3),
              "SELECT SourceUuid_id, sequence_no FROM dbo.fact_x as _A JOIN (VALUES "
              "(12,5000),(12,5001),(14,77)) AS "
              "x (c1, c2) ON  x.c1=_A.SourceUuid_id AND x.c2=_A.sequence_no");
    EXPECT_EQ(CDuplicityDetector::HugeQueryText(context, sources, 3),
              "SELECT SourceUuid_id, sequence_no FROM dbo.fact_x as _A WHERE SourceUuid_id IN (12,14,77)");
    context.databaseType = 2;
    EXPECT_THROW(
        {
            try
            {
                CDuplicityDetector::LittleQueryText(context, pairs, 3);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "CDuplicityDetector::QueryToDBLittle(): unknown database type (2)");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(CDuplicityDetector::HugeQueryText(context, sources, 3), std::runtime_error);
    // Log type 4 has no table and the engine is still unknown. The expected std::out_of_range is
    // not a std::runtime_error, so the table name has to be looked up before the engine is judged.
    EXPECT_THROW(CDuplicityDetector::HugeQueryText(context, sources, 4), std::out_of_range);
}

// Pins the limit from both sides: source 1 with 24 items stays little, source 2 with 25 is huge.
TEST(DuplicityDetectorTest, TwentyFiveItemsMakeASourceHuge)
{
    CDuplicityDetector detector;
    Items items;
    for (int i = 0; i < 24; ++i)
        items.push_back({kLogType, 1, i});
    for (int i = 0; i < 25; ++i)
        items.push_back({kLogType, 2, i});
    CDuplicityDetector::IndexList all(items.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::int32_t>(i);
    CDuplicityDetector::IndexList huge;
    CDuplicityDetector::IndexList little;
    detector.SplitHugeAndLittle(items, all, huge, little);
    EXPECT_EQ(little.size(), 24U);
    EXPECT_EQ(huge.size(), 25U);
    // The lists hold positions in items, not source IDs: source 1 takes 0 to 23, so the first huge
    // position is 24.
    EXPECT_EQ(huge.front(), 24);
}

// Follows one detector through three calls, each building on the blocks and last sequences the
// earlier ones left behind.
TEST(DuplicityDetectorTest, CacheSettlesFirstSeenSourcesFromTheLastSequence)
{
    CDuplicityDetector detector;
    detector.UpdateLastSequence(9, 100);
    const Items items = {{kLogType, 9, 50}, {kLogType, 9, 101}, {kLogType, 9, 102}, {kLogType, 8, 4}};
    // Source 9 has a last sequence of 100 but no block yet. 101 and 102 lie above it and are new
    // at once, and source 8 was never seen, so its 4 is new too. 50 could be stored already, so it
    // stays probable for the database to decide.
    CDuplicityDetector::IndexList probable = {0, 1, 2, 3};
    Items fresh;
    detector.CheckCache(items, probable, {}, fresh);
    SortItems(fresh);
    EXPECT_EQ(fresh, (Items{{kLogType, 8, 4}, {kLogType, 9, 101}, {kLogType, 9, 102}}));
    EXPECT_EQ(probable, (CDuplicityDetector::IndexList{0}));

    // The block now knows 50, 101 and 102: a resend is found in the cache.
    probable = {0, 1};
    fresh.clear();
    detector.CheckCache(items, probable, {}, fresh);
    EXPECT_TRUE(fresh.empty());
    EXPECT_TRUE(probable.empty());
    std::vector<std::int64_t> known;
    CDiffCodec().Decompress(*detector.Blocks().at(9), known);
    EXPECT_EQ(known, (std::vector<std::int64_t>{50, 101, 102}));

    // New data raises the last sequence before the probable items are looked at.
    const Items later = {{kLogType, 9, 200}, {kLogType, 9, 150}};
    probable = {1};
    fresh.clear();
    detector.CheckCache(later, probable, {0}, fresh);
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(probable, (CDuplicityDetector::IndexList{1}));
    // The block holds 50, 101, 102, 150 and 200: the undecided 150 is recorded as well.
    EXPECT_EQ(detector.Blocks().at(9)->itemCount, 5U);
}

// One source outgrows the size allowed for a single block while nine others stay tiny, so the
// eviction has to hit that source alone.
TEST(DuplicityDetectorTest, OversizedBlockIsEvictedAndTheBudgetFollowsTheSources)
{
    CDuplicityDetector detector;
    Items items;
    CDuplicityDetector::IndexList fresh;
    // 40,000 numbers 100 apart: every one an exception, over 262,144 bytes.
    for (int i = 0; i < 40000; ++i)
    {
        // Each step of 100 is too large to pack and costs 8 bytes as an exception: 40,000 * 8 =
        // 320,000 bytes before gaps and packed words are added.
        items.push_back({kLogType, 1, i * 100LL});
        fresh.push_back(i);
    }
    for (int source = 2; source <= 10; ++source)
    {
        fresh.push_back(static_cast<std::int32_t>(items.size()));
        items.push_back({kLogType, source, 1});
    }
    CDuplicityDetector::IndexList probable;
    Items newItems;
    detector.CheckCache(items, probable, fresh, newItems);
    EXPECT_EQ(detector.Blocks().size(), 10U);
    // Eviction empties the block but keeps its entry, so ten blocks remain while the policy tracks
    // nine.
    EXPECT_EQ(detector.Blocks().at(1)->itemCount, 0U);
    EXPECT_EQ(detector.CacheBudget(), 522U * 1024U);
    // A block with one number takes 16 bytes: one gap word, one 8-byte exception and one packed
    // word. The evicted block adds nothing.
    EXPECT_EQ(detector.CachedBytes(), 9U * 16U);
    EXPECT_EQ(detector.EvictionPolicy().TrackedCount(), 9U);
    EXPECT_TRUE(Brix::Testing::DatabaseLog()->Contains(
        "Evicted compressed block for source ID: 1 exceeded allowed size in bytes. RealSize: "));
}

// Sends a batch larger than one slice through the whole detector and lets the database work out
// the expected answer independently. The batch is then stored and sent again, to the same detector
// and to a new one.
TEST(DuplicityDetectorTest, BatchAgainstALargeTableGivesExactlyTheMissingKeys)
{
    CEventTable table;
    // 600 sources with the even sequence numbers 0 to 998: 300,000 rows.
    table.Execute(
        "INSERT INTO tblf_dup_events SELECT s.n, 2 * q.n FROM nums s, nums q "
        "WHERE s.n BETWEEN 1 AND 600 AND q.n < 500");
    // The batch: stored and new keys of 550 sources with many items each and
    // of 50 sources with 24 stored keys each, 250,000 in all.
    table.Execute("CREATE TABLE batch (SourceUuid_id INT NOT NULL, sequence_no BIGINT NOT NULL)");
    // 550 sources with 250 stored keys each: 137,500.
    table.Execute(
        "INSERT INTO batch SELECT s.n, 2 * q.n FROM nums s, nums q WHERE s.n BETWEEN 1 AND 550 AND q.n < "
        "250");
    // 50 sources with 24 stored keys each: 1,200.
    table.Execute(
        "INSERT INTO batch SELECT s.n, 2 * q.n FROM nums s, nums q WHERE s.n BETWEEN 551 AND 600 AND q.n < "
        "24");
    // Odd numbers are not in the table, so these 550 * 185 = 101,750 keys are new although they
    // lie between stored ones.
    table.Execute(
        "INSERT INTO batch SELECT s.n, 2 * q.n + 1 FROM nums s, nums q WHERE s.n BETWEEN 1 AND 550 AND q.n < "
        "185");
    // Another 50 * 185 = 9,250 new keys, the odd numbers from 501 to 869.
    table.Execute(
        "INSERT INTO batch SELECT s.n, 2 * q.n + 501 FROM nums s, nums q "
        "WHERE s.n BETWEEN 551 AND 600 AND q.n < 185");
    // These 300 keys lie above the highest stored number, 998, and bring the batch to 250,000.
    table.Execute("INSERT INTO batch SELECT s.n, 1001 FROM nums s WHERE s.n BETWEEN 1 AND 300");
    Items batch = table.Read("SELECT SourceUuid_id, sequence_no FROM batch");
    ASSERT_EQ(batch.size(), 250000U);
    // Sorting by sequence number spreads a source over several slices, so later slices meet
    // sources the detector already knows.
    SortItems(batch);
    // The left join keeps the batch keys without a partner in the table, which is the set the
    // detector has to find.
    Items missing = table.Read(
        "SELECT b.SourceUuid_id, b.sequence_no FROM batch b LEFT JOIN tblf_dup_events e "
        "ON e.SourceUuid_id = b.SourceUuid_id AND e.sequence_no = b.sequence_no "
        "WHERE e.SourceUuid_id IS NULL");
    SortItems(missing);
    // Takes off the two groups of stored keys and leaves 111,300. Without this check, a mistake in
    // the test data could go unnoticed.
    ASSERT_EQ(missing.size(), 250000U - 137500U - 1200U);

    Brix::Testing::DatabaseLog()->Clear();
    CDuplicityDetector detector;
    Items found;
    const DuplicityQueryContext context = table.Context();
    detector.ProcessItems(context, batch, found);
    SortItems(found);
    EXPECT_EQ(found, missing);
    // At least two steps on each side show that the batch is large enough to split both kinds of
    // look-up.
    EXPECT_GE(MaxSteps("Little"), 2);
    EXPECT_GE(MaxSteps("Huge"), 2);
    EXPECT_TRUE(Brix::Testing::DatabaseLog()->Contains(
        "#full-blocks: 2 #items-in-full-blocks: 200000 #rest-items: 50000"));

    // The detector reports new keys but does not store them, so the test inserts them as a caller
    // would, before the batch is sent again.
    table.Execute(
        "INSERT INTO tblf_dup_events SELECT b.SourceUuid_id, b.sequence_no FROM batch b LEFT JOIN "
        "tblf_dup_events e ON e.SourceUuid_id = b.SourceUuid_id AND e.sequence_no = b.sequence_no "
        "WHERE e.SourceUuid_id IS NULL");
    // The first slice's new keys survive the rebuild of the filter in the
    // second slice: the same batch again is all duplicates.
    detector.ProcessItems(context, batch, found);
    // The list still held the 111,300 keys of the first run, so an empty result also shows that
    // ProcessItems discards what its output contained.
    EXPECT_EQ(found.size(), 0U);
    // A new detector has no filter, blocks or last sequences from before, so it has to learn from
    // the table that the whole batch is known.
    CDuplicityDetector fresh;
    fresh.ProcessItems(context, batch, found);
    EXPECT_TRUE(found.empty());
}

// Runs the detector against a fact table created by the star schema code, so the column names its
// queries use are checked against the real table.
TEST(DuplicityDetectorTest, TheStarSchemasFactTable)
{
    CEventTable table;
    // The pool connects to the same scratch database, so the table it creates is visible to the
    // connection used for the look-ups.
    const Brix::Testing::TestPool pool = Brix::Testing::MakePool(table.ConnectionString());
    LogMappers::CStarSchema(DatabaseType::MySQL, pool.pool, LogMappers::GetStarSchemaDocument())
        .CreateTables({"tblf_audit_event"}, true);
    // Sources 1 to 30 with the sequence numbers 0 to 39.
    table.Execute(
        "INSERT INTO tblf_audit_event (SourceUuid_id, sequence_no, CSN) SELECT s.n, q.n, s.n * 1000 + q.n "
        "FROM nums s, nums q WHERE s.n BETWEEN 1 AND 30 AND q.n < 40");
    constexpr std::int32_t kAudit = 122;
    const DuplicityQueryContext context{0, &table.Admin(), {{kAudit, "tblf_audit_event"}}};
    Items batch;
    Items expected;
    // Sources 1 to 30 have 30 to 39 stored and 40 to 49 new, and source 31 is entirely new. Of 31
    // * 20 = 620 items, 30 * 10 + 20 = 320 are expected back.
    for (int source = 1; source <= 31; ++source)
        for (int sequence = 30; sequence < 50; ++sequence)
        {
            batch.push_back({kAudit, source, sequence});
            if (source == 31 || sequence >= 40)
                expected.push_back({kAudit, source, sequence});
        }
    SortItems(batch);
    SortItems(expected);
    CDuplicityDetector detector;
    Items found;
    detector.ProcessItems(context, batch, found);
    SortItems(found);
    EXPECT_EQ(found, expected);
    // The last sequence follows the highest number in the batch, not the highest in the table,
    // which is 39.
    EXPECT_EQ(detector.LastSequences().at(30), 49);
}

// Calls the database look-up directly, without filter or cache, to pin where it splits its
// queries. The log is cleared for each case, so the step counts belong to that case alone.
TEST(DuplicityDetectorTest, LookUpStepsOnARealTable)
{
    CEventTable table;
    // Sources 1 to 501 with the even numbers 0 to 48.
    table.Execute(
        "INSERT INTO tblf_dup_events SELECT s.n, 2 * q.n FROM nums s, nums q "
        "WHERE s.n BETWEEN 1 AND 501 AND q.n < 25");
    const DuplicityQueryContext context = table.Context();
    // With 20 items a source stays little and is looked up by pairs; with 25 it is huge and looked
    // up by source. Each case therefore exercises one side and expects 0 steps on the other.
    const struct
    {
        int sources;
        int itemsPerSource;
        int littleSteps;
        int hugeSteps;
    } cases[] = {
        {50, 20, 1, 0},   // 1,000 little pairs: one step
        {51, 20, 2, 0},   // 1,020 pairs: 1,000 and 20
        {499, 25, 0, 1},  // 499 huge sources: one step
        {500, 25, 0, 2},  // the 500th source's first item ends a step; its other items start the next
        {0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sources);
        Items items;
        CDuplicityDetector::IndexList indices;
        Items expected;
        for (int s = 1; s <= c.sources; ++s)
            for (int q = 0; q < c.itemsPerSource; ++q)
            {
                indices.push_back(static_cast<std::int32_t>(items.size()));
                items.push_back({kLogType, s, q});
                // The table holds the even numbers, so the odd ones are the missing keys.
                if (q % 2 == 1)
                    expected.push_back({kLogType, s, q});
            }
        // Leaves one pair more than the 1,000 of a full step, so the second step is as small as it
        // can be. Source 51 keeps just number 0, which is stored, so its other numbers leave the
        // expected list.
        if (c.sources == 51)  // exactly 1,001 pairs
        {
            items.resize(1001);
            indices.resize(1001);
            expected.erase(std::remove_if(expected.begin(), expected.end(),
                                          [](const DuplicityItem& i)
                                          { return i.sourceId == 51 && i.sequenceNumber > 0; }),
                           expected.end());
        }
        Brix::Testing::DatabaseLog()->Clear();
        CDuplicityDetector detector;
        Items found;
        detector.CheckDatabase(context, items, indices, found);
        SortItems(found);
        SortItems(expected);
        EXPECT_EQ(found, expected);
        // For the empty case both counts must be 0: without items, no step may be logged.
        EXPECT_EQ(MaxSteps("Little"), c.littleSteps);
        EXPECT_EQ(MaxSteps("Huge"), c.hugeSteps);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
