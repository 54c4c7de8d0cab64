/*
 * Runs CMapper against a MySQL scratch database and checks both what it returns and what the
 * tables then hold. The fixture creates the database once for the suite, and SetUp empties the
 * store tables before each test. Writes go mostly through the mapper, while ExecuteOn and
 * QueryText run SQL beside it to place triggers and inspect rows. Retries are provoked by a
 * trigger that reports a deadlock or by the attempt hook, which throws after the statements ran; a
 * callback that counts replaces the wait between attempts. List and frame loads add to the
 * caller's containers, so several tests fill them beforehand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/tags/blockstore/Mapper.h"
#include "database/tags/blockstore/tests/StoreLogCapture.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/TransactionRetry.h"

namespace
{

namespace Tags = Brix::Common::DataDefinition::Tags;
using Brix::Common::Database::ITagsMapper;
using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using Brix::Database::Common::DAL::OdbcOtl::Server::CMapper;
using Brix::Testing::CInstalledPooledDatabase;
using Brix::Testing::CStoreLogCapture;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryLong;
using Brix::Testing::QueryText;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;
using Entry = ITagsMapper::FrameEntry;
using Word = ITagsMapper::FrameWord;

constexpr std::uint64_t kBlock = 4 * 1024 * 1024;
// As a signed 64-bit value -1 has all 64 bits set, which is also a legitimate frame word; it marks
// a removal only together with kMarkerIndex.
constexpr std::int64_t kAllOnes = -1;
// Stored in the blockindex column this index becomes -1, the form the SQL query in the frame test
// expects.
constexpr std::uint64_t kMarkerIndex = 0xFFFFFFFF;

// Fills bytes that depend on seed and position. The i / 251 part breaks the period of 256 that i *
// 7 has on its own: with seed 1, byte 0 is 1 and byte 256 is 2, so swapped or repeated pieces show
// up. Two different seeds differ at every position.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// The dictionary id is derived from the epoch, 1005 for epoch 5, so a test can tell which record
// it came from.
Tags::MetadataHeader Header(std::uint64_t epoch, std::vector<std::int32_t> blobs)
{
    Tags::MetadataHeader header;
    header.set_epoch(epoch);
    for (const auto id : blobs)
        header.add_blob_list(id);
    header.add_dictionary_list(1000 + static_cast<std::int32_t>(epoch));
    return header;
}

Tags::ActivePassiveHeader ActivePassive(std::uint64_t epoch, const std::string& active,
                                        const std::string& passive)
{
    Tags::ActivePassiveHeader header;
    header.set_epoch(epoch);
    header.set_active_table(active);
    header.set_passive_table(passive);
    return header;
}

/// One installed scratch database for the program; each test starts with
/// empty store tables, no active/passive header, no attempt hook and retry
/// waits that only count.
class TagsMapperTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_database = new CInstalledPooledDatabase("brixtagstore"); }
    static void TearDownTestSuite() { delete s_database; }
    void SetUp() override
    {
        // A trigger left behind would interfere with the inserts of the next test; IF EXISTS
        // covers the usual case that there is none.
        Execute("DROP TRIGGER IF EXISTS tags_test_trigger");
        for (const char* table :
             {"tbl_tags_data", "tbl_tags_metadata", "tbl_tags_attribute", "tbl_tags_zig", "tbl_tags_zag"})
            Execute(std::string("DELETE FROM ") + table);
        // The table can hold other keys too, so just the mapper's own key is removed.
        Execute("DELETE FROM tbl_key_value_pairs WHERE pair_key = 'tag_active_passive'");
        // The callback captures the fixture, so TearDown has to take it out before the fixture is
        // destroyed.
        SetTransactionRetryWait([this] { ++m_waits; });
        CMapper::SetAttemptHook({});
    }
    void TearDown() override
    {
        CMapper::SetAttemptHook({});
        SetTransactionRetryWait({});
        Execute("DROP TRIGGER IF EXISTS tags_test_trigger");
    }

    static void Execute(const std::string& sql) { ExecuteOn(s_database->Cs(), sql); }
    static std::string Query(const std::string& sql) { return QueryText(s_database->Cs(), sql); }
    static std::unique_ptr<CMapper> Mapper()
    {
        return std::make_unique<CMapper>(DatabaseType::MySQL, s_database->Pool());
    }

    /// Makes the first attempt of the operation fail with a retry request
    /// after its statements ran.
    static void FailFirstAttemptOf(const std::string& operation, const std::string& message = "try again")
    {
        // The hook is captured by value and may be copied when it is stored; the shared pointer
        // gives the copies one flag, which a lambda without mutable can still set.
        auto failed = std::make_shared<bool>(false);
        CMapper::SetAttemptHook(
            [=](const std::string& name)
            {
                if (name == operation && !*failed)
                {
                    *failed = true;
                    throw CDatabaseRetryException(message);
                }
            });
    }

    static inline CInstalledPooledDatabase* s_database = nullptr;
    int m_waits = 0;
};

TEST_F(TagsMapperTest, IsMapperType323)
{
    EXPECT_EQ(Mapper()->GetMapperType(), 323);
}

TEST_F(TagsMapperTest, StoresAndLoadsAFourMebibyteBlock)
{
    auto mapper = Mapper();
    const auto first = Pattern(kBlock, 1);
    const auto second = Pattern(kBlock, 2);
    mapper->StoreData(static_cast<std::uint32_t>(kBlock), 5, first.data());
    mapper->StoreData(static_cast<std::uint32_t>(kBlock), 7, first.data());
    // Storing an id again replaces its block.
    mapper->StoreData(static_cast<std::uint32_t>(kBlock), 5, second.data());
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_tags_data"), "2");

    std::vector<std::uint8_t> buffer(kBlock, 0);
    mapper->LoadData(kBlock, buffer.data(), 5);
    EXPECT_TRUE(buffer == second);
    mapper->LoadData(kBlock, buffer.data(), 7);
    EXPECT_TRUE(buffer == first);
    EXPECT_THAT(mapper->LoadDataIds(), UnorderedElementsAre(5, 7));
}

TEST_F(TagsMapperTest, LoadingAMissingBlockLeavesTheBufferAsItWas)
{
    auto mapper = Mapper();
    std::vector<std::uint8_t> buffer(64, 0xEE);
    // A missing id raises no error; the fill value 0xEE shows that not a byte was written.
    mapper->LoadData(buffer.size(), buffer.data(), 9);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST_F(TagsMapperTest, LoadingIntoASmallerBufferCopiesOnlyItsSize)
{
    auto mapper = Mapper();
    const auto block = Pattern(100, 3);
    mapper->StoreData(100, 1, block.data());
    // One byte more than the size passed below, so buffer[40] reveals a write beyond the 40 bytes
    // allowed. The other 60 stored bytes are dropped without an error, unlike in LoadMetadata.
    std::vector<std::uint8_t> buffer(41, 0xEE);
    mapper->LoadData(40, buffer.data(), 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 40, block.begin()));
    EXPECT_EQ(buffer[40], 0xEE);
}

TEST_F(TagsMapperTest, DeleteDataRemovesEachIdInATransactionOfItsOwn)
{
    auto mapper = Mapper();
    const auto block = Pattern(16, 0);
    for (const std::int32_t id : {5, 6, 7})
        mapper->StoreData(16, id, block.data());
    mapper->DeleteData({});
    EXPECT_THAT(mapper->LoadDataIds(), UnorderedElementsAre(5, 6, 7));
    const CStoreLogCapture log;
    // Id 8 was not stored, which is no error. The count is logged once for the whole call, after
    // the deletions: block 6 is the one left.
    mapper->DeleteData({5, 7, 8});
    EXPECT_THAT(mapper->LoadDataIds(), ElementsAre(6));
    EXPECT_THAT(log.LinesWith("#rows in blobs: "), ElementsAre("#rows in blobs: 1"));
}

TEST_F(TagsMapperTest, ADeadlockedStoreIsRepeated)
{
    auto mapper = Mapper();
    // MySQL reports this signal as error 1213 with SQL state 40001, the same as a real deadlock,
    // so the mapper takes its retry path.
    Execute(
        "CREATE TRIGGER tags_test_trigger BEFORE INSERT ON tbl_tags_data FOR EACH ROW "
        "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213");
    // Runs between two attempts. Dropping the trigger here lets the second attempt succeed;
    // otherwise it would meet the same error again. It replaces the callback from SetUp and so has
    // to count by itself.
    SetTransactionRetryWait(
        [this]
        {
            ++m_waits;
            Execute("DROP TRIGGER tags_test_trigger");
        });
    const auto block = Pattern(32, 4);
    testing::internal::CaptureStdout();
    mapper->StoreData(32, 3, block.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(m_waits, 1);
    std::vector<std::uint8_t> buffer(32, 0);
    mapper->LoadData(32, buffer.data(), 3);
    EXPECT_TRUE(buffer == block);
}

TEST_F(TagsMapperTest, FramesRoundTripWithTheRemovalMarker)
{
    auto mapper = Mapper();
    // FrameWord is value first, then index; FrameEntry below is index first, then value. The words
    // are given in descending index order and come back ascending. All bits set at index 3 is
    // ordinary data, not a marker.
    mapper->StoreFrame("Tag", {{kAllOnes, 3}, {5, 0}}, "tbl_tags_zig");
    // Tag names compare byte by byte: "tag" is another frame.
    mapper->StoreFrame("tag", {{9, 1}}, "tbl_tags_zig");
    mapper->StoreFrame("Größe", {{2, 0}}, "tbl_tags_zig");
    mapper->StoreFrame("gone", {{kAllOnes, kMarkerIndex}}, "tbl_tags_zig");
    // A frame may hold the marker and words together: it then counts as marked, and its words are
    // loaded as well.
    mapper->StoreFrame("both", {{kAllOnes, kMarkerIndex}, {12, 4}}, "tbl_tags_zig");
    mapper->StoreFrame("elsewhere", {{1, 0}}, "tbl_tags_zag");
    EXPECT_EQ(Query("SELECT CONCAT(blockindex, ',', blockdata) FROM tbl_tags_zig WHERE frame = 'gone'"),
              "-1,-1");

    ITagsMapper::Frames frames;
    // LoadFrames merges into the map it is given, so an entry that is not in the table stays.
    frames["kept"] = {{1, 1}};
    std::set<std::string> marked;
    const CStoreLogCapture log;
    mapper->LoadFrames(frames, marked, "tbl_tags_zig");
    // Names are ordered by bytes, which puts these capitals before small letters, and "gone" gets
    // no entry because it has no word besides the marker.
    EXPECT_THAT(frames,
                ElementsAre(Pair("Größe", ElementsAre(Entry{0, 2})),
                            Pair("Tag", ElementsAre(Entry{0, 5}, Entry{3, kAllOnes})),
                            Pair("both", ElementsAre(Entry{4, 12})), Pair("kept", ElementsAre(Entry{1, 1})),
                            Pair("tag", ElementsAre(Entry{1, 9}))));
    EXPECT_THAT(marked, UnorderedElementsAre("gone", "both"));
    // Rows are counted, not frames, markers included: two each for "Tag" and "both", one each for
    // "tag", "Größe" and "gone". The row in tbl_tags_zag is not among them.
    EXPECT_THAT(log.LinesWith("#rows: "), ElementsAre("#rows: 7"));
}

TEST_F(TagsMapperTest, StoringAFrameReplacesItsRows)
{
    auto mapper = Mapper();
    std::vector<Word> words;
    for (std::uint64_t i = 0; i < 251; ++i)
        words.push_back({static_cast<std::int64_t>(i * 3 + 1), i});
    mapper->StoreFrame("big", words, "tbl_tags_zag");
    mapper->StoreFrame("small", {{1, 0}}, "tbl_tags_zag");
    ITagsMapper::Frames frames;
    std::set<std::string> marked;
    mapper->LoadFrames(frames, marked, "tbl_tags_zag");
    ASSERT_EQ(frames["big"].size(), 251u);
    EXPECT_EQ(frames["big"][250], (Entry{250, 751}));

    mapper->StoreFrame("big", {{2, 7}}, "tbl_tags_zag");
    // Storing an empty list leaves no rows, so the frame disappears from the next load.
    mapper->StoreFrame("small", {}, "tbl_tags_zag");
    // Needed because the load merges: "small" would otherwise survive in the map from the first
    // load.
    frames.clear();
    mapper->LoadFrames(frames, marked, "tbl_tags_zag");
    EXPECT_THAT(frames, ElementsAre(Pair("big", ElementsAre(Entry{7, 2}))));
}

TEST_F(TagsMapperTest, FrameOperationsRefuseOtherTablesBeforeTouchingAnything)
{
    auto mapper = Mapper();
    mapper->StoreFrame("Tag", {{1, 0}}, "tbl_tags_zig");
    ITagsMapper::Frames frames;
    std::set<std::string> marked;
    // An empty word list amounts to a plain delete, so the table name must be refused before the
    // delete is run.
    EXPECT_THROW(mapper->StoreFrame("Tag", {}, "tbl_tags_attribute"), std::runtime_error);
    EXPECT_THROW(mapper->LoadFrames(frames, marked, "tbl_tags_data"), std::runtime_error);
    EXPECT_THROW(mapper->TruncateTable("tbl_tags_zig; DROP TABLE tbl_tags_zag"), std::runtime_error);
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_tags_zig"), "1");

    mapper->TruncateTable("tbl_tags_zig");
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_tags_zig"), "0");
}

TEST_F(TagsMapperTest, AttributeJournal)
{
    auto mapper = Mapper();
    // An attribute is a name with its column id, followed by the epoch for the whole batch. The
    // same attribute may have a row for each epoch, as "b" has for 1 and 2.
    mapper->InsertAttributes({{"a", 0}, {"b", 1}}, 1);
    mapper->InsertAttributes({{"b", 1}}, 2);
    // The update touches the ids at its epoch only.
    mapper->UpdateAttributes({{"b", 1}}, 1, true);
    // Inserts the first list and updates the second at epoch 1 in one call. The row of "a" already
    // has false, so it stays as it was.
    mapper->InsertAndUpdateAttributes({{"c", 2}}, {{"a", 0}}, 1, false);
    mapper->UpdateAttributes({}, 1, true);
    mapper->InsertAndUpdateAttributes({}, {}, 1, true);

    // Loading appends behind the rows already there; with this one and four from the table there
    // are five.
    std::vector<ITagsMapper::AttributeRow> rows = {{false, 99, 99, "before"}};
    mapper->LoadAttributes(rows);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (ITagsMapper::AttributeRow{false, 99, 99, "before"}));
    EXPECT_THAT(std::vector<ITagsMapper::AttributeRow>(rows.begin() + 1, rows.end()),
                UnorderedElementsAre(ITagsMapper::AttributeRow{false, 1, 0, "a"},
                                     ITagsMapper::AttributeRow{true, 1, 1, "b"},
                                     ITagsMapper::AttributeRow{false, 2, 1, "b"},
                                     ITagsMapper::AttributeRow{false, 1, 2, "c"}));

    mapper->DeleteAttributesOfEpoch(1);
    rows.clear();
    mapper->LoadAttributes(rows);
    EXPECT_THAT(rows, ElementsAre(ITagsMapper::AttributeRow{false, 2, 1, "b"}));
}

TEST_F(TagsMapperTest, AttributeWritesLogTheirCounts)
{
    auto mapper = Mapper();
    const CStoreLogCapture log;
    mapper->InsertAttributes({{"a", 0}}, 1);
    mapper->InsertAndUpdateAttributes({}, {}, 1, false);
    // The duration after "takes " varies, so just the start of the line is compared. A call with
    // empty lists is logged as well.
    EXPECT_THAT(log.LinesWith("Inserting 1 attribute(s) takes "), testing::SizeIs(1));
    EXPECT_THAT(log.LinesWith("Inserting 0 and updating 0 attribute(s) takes "), testing::SizeIs(1));
}

TEST_F(TagsMapperTest, RetriedLoadsReadAfresh)
{
    auto mapper = Mapper();
    mapper->InsertAttributes({{"a", 0}, {"b", 1}}, 1);
    const std::vector<std::uint8_t> record = []
    {
        std::string bytes = Header(4, {1}).SerializeAsString();
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    mapper->StoreMetadata(static_cast<std::uint32_t>(record.size()), record.data(), 4);

    testing::internal::CaptureStdout();
    // The hook throws after the rows of the first attempt were read. If they were kept, the vector
    // would hold the caller's row plus two and two, five instead of three.
    FailFirstAttemptOf("CMapper::LoadAttributes");
    std::vector<ITagsMapper::AttributeRow> rows = {{true, 7, 7, "caller's"}};
    mapper->LoadAttributes(rows);
    FailFirstAttemptOf("CMapper::LoadMetadata");
    std::vector<Tags::MetadataHeader> headers(1);
    std::vector<std::uint8_t> buffer(kBlock, 0);
    mapper->LoadMetadata(kBlock, buffer.data(), headers);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Retrying transaction on request ...\nRetrying transaction on request ...\n");

    EXPECT_EQ(m_waits, 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "caller's");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[1].epoch(), 4u);
}

TEST_F(TagsMapperTest, MetadataRecords)
{
    auto mapper = Mapper();
    for (const std::uint64_t epoch : {3, 4, 5})
    {
        const std::string bytes = Header(epoch, {static_cast<std::int32_t>(epoch), 20}).SerializeAsString();
        mapper->StoreMetadata(static_cast<std::uint32_t>(bytes.size()),
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), epoch);
    }
    std::vector<std::uint8_t> buffer(kBlock, 0);
    std::vector<Tags::MetadataHeader> headers;
    mapper->LoadMetadata(kBlock, buffer.data(), headers);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].epoch(), 3u);
    EXPECT_THAT(headers[2].blob_list(), ElementsAre(5, 20));
    EXPECT_THAT(headers[2].dictionary_list(), ElementsAre(1005));

    // The limit is inclusive: epochs 3 and 4 go, 5 stays.
    mapper->DeleteMetadataUpToEpoch(4);
    headers.clear();
    mapper->LoadMetadata(kBlock, buffer.data(), headers);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].epoch(), 5u);
}

TEST_F(TagsMapperTest, MetadataLongerThanTheBufferFailsAndKeepsWhatWasRead)
{
    auto mapper = Mapper();
    const std::string fits = Header(1, {1}).SerializeAsString();
    const std::string longer = Header(2, {1, 2, 3, 4, 5, 6, 7, 8}).SerializeAsString();
    ASSERT_GT(longer.size(), fits.size());
    mapper->StoreMetadata(static_cast<std::uint32_t>(fits.size()),
                          reinterpret_cast<const std::uint8_t*>(fits.data()), 1);
    mapper->StoreMetadata(static_cast<std::uint32_t>(longer.size()),
                          reinterpret_cast<const std::uint8_t*>(longer.data()), 2);

    // A record of exactly the buffer's size fits.
    std::vector<std::uint8_t> buffer(longer.size(), 0);
    std::vector<Tags::MetadataHeader> headers;
    // The buffer holds one record at a time: both load although their sizes together exceed it.
    mapper->LoadMetadata(longer.size(), buffer.data(), headers);
    EXPECT_EQ(headers.size(), 2u);

    headers.clear();
    try
    {
        // One byte short of the longer record. The first still fits and is delivered, then the
        // second raises the error; LoadData would cut it instead.
        mapper->LoadMetadata(longer.size() - 1, buffer.data(), headers);
        // Reached only if nothing was thrown; without it the check of the text would be skipped
        // unnoticed.
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "stored data are larger than allocated blob.");
    }
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].epoch(), 1u);
}

TEST_F(TagsMapperTest, AMetadataRecordThatDoesNotParseEndsTheLoadNamingItsEpoch)
{
    auto mapper = Mapper();
    // Each byte has the varint continuation bit set, so the first field tag does not end and
    // parsing fails.
    const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF};
    mapper->StoreMetadata(sizeof(garbage), garbage, 9);
    std::vector<std::uint8_t> buffer(kBlock, 0);
    std::vector<Tags::MetadataHeader> headers;
    try
    {
        mapper->LoadMetadata(kBlock, buffer.data(), headers);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_THAT(error.what(), testing::HasSubstr("epoch 9"));
    }
    EXPECT_THAT(headers, IsEmpty());
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_tags_metadata"), "1");
}

TEST_F(TagsMapperTest, ActivePassiveHeaderRoundTrip)
{
    auto mapper = Mapper();
    // Prefilled to show that a missing row resets found but leaves the header as it was.
    Tags::ActivePassiveHeader loaded = ActivePassive(77, "x", "y");
    bool found = true;
    mapper->LoadActivePassiveTable(loaded, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(loaded.epoch(), 77u);

    const CStoreLogCapture log;
    mapper->StoreActivePassiveTable(ActivePassive(3, "tbl_tags_zag", "tbl_tags_zig"));
    // The standard encoding, fields in number order.
    const std::string expected =
        std::string("\x08\x03\x12\x0c", 4) + "tbl_tags_zag" + "\x1a\x0c" + "tbl_tags_zig";
    // Protobuf tag 0x08 is field 1 as a varint, here 3; 0x12 and 0x1a are fields 2 and 3 as
    // strings, each followed by the length 0x0c, the 12 characters of a table name.
    EXPECT_EQ(QueryLong(s_database->Cs(),
                        "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'tag_active_passive'"),
              expected);
    mapper->StoreActivePassiveTable(ActivePassive(4, "tbl_tags_zig", "tbl_tags_zag"));
    EXPECT_EQ(
        Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = 'tag_active_passive'"),
        "1");
    EXPECT_THAT(
        log.LinesWith("ActivePassiveHeader"),
        ElementsAre("Setting new ActivePassiveHeader epoch: 3 active_table: \"tbl_tags_zag\" passive_table: "
                    "\"tbl_tags_zig\".",
                    "Setting new ActivePassiveHeader epoch: 4 active_table: \"tbl_tags_zig\" passive_table: "
                    "\"tbl_tags_zag\"."));

    mapper->LoadActivePassiveTable(loaded, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(loaded.epoch(), 4u);
    EXPECT_EQ(loaded.active_table(), "tbl_tags_zig");
    EXPECT_EQ(loaded.passive_table(), "tbl_tags_zag");
}

TEST_F(TagsMapperTest, AnEmptyStoredHeaderCountsAsNone)
{
    // Parsing an empty value could succeed and overwrite the header with defaults; it is treated
    // like a missing row instead.
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('tag_active_passive', '')");
    Tags::ActivePassiveHeader loaded = ActivePassive(5, "a", "b");
    bool found = true;
    Mapper()->LoadActivePassiveTable(loaded, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(loaded.active_table(), "a");
}

TEST_F(TagsMapperTest, AStoredHeaderThatDoesNotParseFails)
{
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('tag_active_passive', X'FFFF')");
    Tags::ActivePassiveHeader loaded;
    bool found = false;
    try
    {
        Mapper()->LoadActivePassiveTable(loaded, found);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "CMapper::LoadActivePassiveTable(): cannot parse from protobuf.");
    }
    // found is set once the row is there, before parsing, so after an exception it does not mean
    // that the header can be used.
    EXPECT_TRUE(found);
}

TEST_F(TagsMapperTest, AHeaderThatReadsBackOtherwiseFailsAndStaysWritten)
{
    Execute(
        "CREATE TRIGGER tags_test_trigger BEFORE INSERT ON tbl_key_value_pairs FOR EACH ROW "
        "SET NEW.pair_value = 'changed'");
    try
    {
        Mapper()->StoreActivePassiveTable(ActivePassive(1, "tbl_tags_zig", "tbl_tags_zag"));
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "CMapper::StoreActivePassiveTable: valueReadBack does not match.");
    }
    // The comparison does not undo the write: after the error the altered value is still in the
    // table, so a caller cannot take the exception to mean that nothing was stored.
    EXPECT_EQ(
        Query(
            "SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = 'tag_active_passive'"),
        "changed");
}

TEST_F(TagsMapperTest, AHeaderStoredOnARepeatedAttemptIsLoggedAsAnError)
{
    // The message of the retry request ends up in the log line, which tells a repeated success
    // apart from one at the first try.
    FailFirstAttemptOf("CMapper::StoreActivePassiveTable", "lock wait");
    const CStoreLogCapture log;
    testing::internal::CaptureStdout();
    Mapper()->StoreActivePassiveTable(ActivePassive(2, "tbl_tags_zig", "tbl_tags_zag"));
    testing::internal::GetCapturedStdout();
    EXPECT_THAT(log.LinesWith("ActivePassiveHeader"),
                ElementsAre("New ActivePassiveHeader epoch: 2 active_table: \"tbl_tags_zig\" passive_table: "
                            "\"tbl_tags_zag\" is set but not on 1st try. lock wait."));
}

TEST_F(TagsMapperTest, ClearAllEmptiesTheStore)
{
    auto mapper = Mapper();
    mapper->ClearAll();
    const auto block = Pattern(8, 0);
    mapper->StoreData(8, 1, block.data());
    // The mapper stores the bytes without parsing them, so a pattern will do as a record.
    mapper->StoreMetadata(8, block.data(), 1);
    mapper->InsertAttributes({{"a", 0}}, 1);
    mapper->StoreFrame("t", {{1, 0}}, "tbl_tags_zig");
    mapper->StoreFrame("t", {{1, 0}}, "tbl_tags_zag");
    mapper->StoreActivePassiveTable(ActivePassive(1, "tbl_tags_zag", "tbl_tags_zig"));
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('tags_test_other_key', 'stays')");

    mapper->ClearAll();
    for (const char* table :
         {"tbl_tags_data", "tbl_tags_metadata", "tbl_tags_attribute", "tbl_tags_zig", "tbl_tags_zag"})
        EXPECT_EQ(Query(std::string("SELECT CAST(COUNT(*) AS CHAR) FROM ") + table), "0") << table;
    Tags::ActivePassiveHeader loaded;
    bool found = true;
    mapper->LoadActivePassiveTable(loaded, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(Query("SELECT CAST(pair_value AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = "
                    "'tags_test_other_key'"),
              "stays");
    // SetUp removes only the mapper's own key, so this row has to be taken away here.
    Execute("DELETE FROM tbl_key_value_pairs WHERE pair_key = 'tags_test_other_key'");
}

}  // namespace
