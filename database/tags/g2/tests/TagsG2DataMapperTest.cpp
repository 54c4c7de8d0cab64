#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <boost/make_shared.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/pool/tests/PoolTestSupport.h"
#include "database/tags/g2/TagsG2DataMapper.h"
#include "database/tags/g2/TagsG2DataRow.h"
#include "database/tags/g2/tests/TagsLogCapture.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/TransactionRetry.h"
#include "kernel/module/DatabaseException.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsG2DataMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsG2DataRow;
using Brix::Testing::CInstalledPooledDatabase;
using Brix::Testing::CTagsLogCapture;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryText;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::int32_t kComputer = 11;
constexpr std::int32_t kStaffUser = 110;

boost::uuids::uuid NewUuid()
{
    static boost::uuids::random_generator generator;
    return generator();
}

TagsG2DataRow Row(const std::string& name, std::int32_t type, const std::vector<std::uint32_t>& ids)
{
    auto bitmap = boost::make_shared<roaring::Roaring>();
    bitmap->addMany(ids.size(), ids.data());
    return {name, type, NewUuid(), bitmap};
}

std::string UpperHex(const std::string& bytes)
{
    std::string text;
    for (const char byte : bytes)
        text += fmt::format("{:02X}", static_cast<unsigned char>(byte));
    return text;
}

/// A stored row as "tag name/type/ids".
using Stored = std::string;

Stored AsStored(const TagsG2DataRow& row)
{
    std::vector<std::uint32_t> ids(row.data->cardinality());
    row.data->toUint32Array(ids.data());
    return fmt::format("{}/{}/{}", row.tagName, row.objectType, fmt::join(ids, ","));
}

/// One installed scratch database for the program; every test starts with
/// an empty table, no trigger, no attempt hook and retry waits that only count.
class TagsG2DataMapperTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_database = new CInstalledPooledDatabase("brixtagsg2"); }
    static void TearDownTestSuite() { delete s_database; }
    void SetUp() override
    {
        Execute("DROP TRIGGER IF EXISTS tags_g2_test_trigger");
        Execute("DELETE FROM tbl_tags_g2_data");
        SetTransactionRetryWait([this] { ++m_waits; });
        TagsG2DataMapper::SetAttemptHook({});
    }
    void TearDown() override
    {
        TagsG2DataMapper::SetAttemptHook({});
        SetTransactionRetryWait({});
        Execute("DROP TRIGGER IF EXISTS tags_g2_test_trigger");
    }

    static void Execute(const std::string& sql) { ExecuteOn(s_database->Cs(), sql); }
    static std::string Query(const std::string& sql) { return QueryText(s_database->Cs(), sql); }
    static TagsG2DataMapper Mapper() { return TagsG2DataMapper(DatabaseType::MySQL, s_database->Pool()); }

    /// The table's rows by row uuid.
    static std::map<std::string, Stored> ReadAll()
    {
        std::vector<TagsG2DataRow> rows;
        Mapper().Read(rows);
        std::map<std::string, Stored> stored;
        for (const auto& row : rows)
            stored.emplace(to_string(row.rowUuid), AsStored(row));
        return stored;
    }

    static inline CInstalledPooledDatabase* s_database = nullptr;
    int m_waits = 0;
};

TEST_F(TagsG2DataMapperTest, IsMapperType336)
{
    EXPECT_EQ(Mapper().GetMapperType(), 336);
}

TEST_F(TagsG2DataMapperTest, RowsRoundTripAsThePortableSerialisation)
{
    // Names that differ only in case or blanks are different rows; a present
    // empty bitmap is stored as its 8 bytes; a run of ids makes a run container.
    std::vector<std::uint32_t> run;
    for (std::uint32_t id = 1000; id < 5000; ++id)
        run.push_back(id);
    const std::vector<TagsG2DataRow> rows{Row("Tag", kComputer, {1, 2, 70000}), Row("tag", kComputer, {3}),
                                          Row(" Tag ", kStaffUser, {4000000000U}),
                                          Row("Größe", kComputer, {}), Row("runs", kStaffUser, run)};
    rows[4].data->runOptimize();
    Mapper().Write(rows);

    const auto stored = ReadAll();
    ASSERT_EQ(stored.size(), rows.size());
    for (const auto& row : rows)
    {
        ASSERT_EQ(stored.count(to_string(row.rowUuid)), 1U) << row.tagName;
        EXPECT_EQ(stored.at(to_string(row.rowUuid)), AsStored(row)) << row.tagName;
    }
    // The data column is exactly the library's portable bytes, without a header.
    std::string expected(rows[4].data->getSizeInBytes(true), '\0');
    rows[4].data->write(expected.data(), true);
    EXPECT_EQ(Query("SELECT HEX(data) FROM tbl_tags_g2_data WHERE tag_name = 'runs'"), UpperHex(expected));
    EXPECT_EQ(Query("SELECT CAST(LENGTH(data) AS CHAR) FROM tbl_tags_g2_data WHERE tag_name = 'Größe'"), "8");
}

// Writes of every size around the two delete forms (in-list up to 10 rows,
// temporary table filled 64 uuids per statement above): each write replaces
// the rows of its uuids, deletes the rows given without data, inserts rows
// of unknown uuids and leaves every other row alone.
TEST_F(TagsG2DataMapperTest, AWriteReplacesExactlyTheRowsOfItsUuids)
{
    for (const std::size_t count : {1U, 10U, 11U, 64U, 65U, 129U})
    {
        SCOPED_TRACE(count);
        Execute("DELETE FROM tbl_tags_g2_data");
        std::vector<TagsG2DataRow> before;
        for (std::size_t i = 0; i < count + 2; ++i)
            before.push_back(Row("old" + std::to_string(i), kComputer, {static_cast<std::uint32_t>(i)}));
        Mapper().Write(before);

        // `count` rows are written: a row of an unknown uuid and the first
        // count - 1 stored rows, even ones with new ids and odd ones without
        // data; the last three stored rows are not named.
        std::vector<TagsG2DataRow> write{Row("fresh", kStaffUser, {7, 8})};
        for (std::size_t i = 0; i + 1 < count; ++i)
        {
            TagsG2DataRow row = before[i];
            row.data = i % 2 == 0 ? Row("", 0, {static_cast<std::uint32_t>(100 + i)}).data : nullptr;
            write.push_back(row);
        }
        Mapper().Write(write);

        std::map<std::string, Stored> expected;
        for (std::size_t i = count - 1; i < count + 2; ++i)
            expected.emplace(to_string(before[i].rowUuid), AsStored(before[i]));
        for (const auto& row : write)
        {
            if (row.data)
                expected.emplace(to_string(row.rowUuid), AsStored(row));
        }
        EXPECT_EQ(ReadAll(), expected);
    }
}

TEST_F(TagsG2DataMapperTest, AnEmptyWriteCommitsAndLogsZeroRows)
{
    const CTagsLogCapture log;
    Mapper().Write({});
    const auto lines = log.LinesWith("TagsG2DataMapper::Write: ");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines[0],
                testing::MatchesRegex("TagsG2DataMapper::Write: RowsCount: 0, DeleteDuration: [0-9]+ms, "
                                      "InsertDuration: [0-9]+ms, TotalBlobsSize: 0B"));
}

TEST_F(TagsG2DataMapperTest, AFailedWriteChangesNothing)
{
    const auto kept = Row("kept", kComputer, {1});
    Mapper().Write({kept});
    // The delete of `kept` and the first insert run, then the second insert
    // fails on the duplicate row uuid: all of it rolls back.
    auto replaced = kept;
    replaced.data = Row("", 0, {9}).data;
    auto duplicate = Row("second", kComputer, {2});
    duplicate.rowUuid = kept.rowUuid;
    EXPECT_THROW(Mapper().Write({replaced, duplicate}), Brix::Common::Database::CDatabaseException);
    EXPECT_EQ(m_waits, 0);
    EXPECT_EQ(ReadAll(), (std::map<std::string, Stored>{{to_string(kept.rowUuid), AsStored(kept)}}));
}

TEST_F(TagsG2DataMapperTest, DeadlocksAreRetriedTenTimes)
{
    Execute(
        "CREATE TRIGGER tags_g2_test_trigger BEFORE INSERT ON tbl_tags_g2_data FOR EACH ROW "
        "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213");
    const auto row = Row("dead", kComputer, {1});
    testing::internal::CaptureStdout();
    try
    {
        Mapper().Write({row});
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), kDeadlockRetriesExceeded);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_waits, 10);
    EXPECT_TRUE(ReadAll().empty());

    // Ten deadlocks, then success.
    m_waits = 0;
    SetTransactionRetryWait(
        [this]
        {
            if (++m_waits == 10)
                Execute("DROP TRIGGER tags_g2_test_trigger");
        });
    testing::internal::CaptureStdout();
    Mapper().Write({row});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_waits, 10);
    EXPECT_THAT(out, HasSubstr("Retrying deadlocked transaction ...\n"));
    EXPECT_EQ(ReadAll().size(), 1U);
}

TEST_F(TagsG2DataMapperTest, ARetriedReadReturnsEachRowOnce)
{
    const auto stored = Row("stored", kComputer, {5});
    Mapper().Write({stored, Row("other", kStaffUser, {6})});
    auto failed = std::make_shared<bool>(false);
    TagsG2DataMapper::SetAttemptHook(
        [failed](const std::string& operation)
        {
            if (operation == "Read" && !*failed)
            {
                *failed = true;
                throw CDatabaseRetryException("try again");
            }
        });

    // What the caller held before stays; the failed attempt's rows go.
    std::vector<TagsG2DataRow> rows{Row("caller", kComputer, {1})};
    testing::internal::CaptureStdout();
    Mapper().Read(rows);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying transaction on request ...\n");
    EXPECT_TRUE(*failed);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].tagName, "caller");
    std::vector<std::string> names{rows[1].tagName, rows[2].tagName};
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("other", "stored"));
}

TEST_F(TagsG2DataMapperTest, AMalformedStoredBitmapFailsTheRead)
{
    Mapper().Write({Row("good", kComputer, {1})});
    Execute(
        "INSERT INTO tbl_tags_g2_data VALUES ('bad', 11, UNHEX('00112233445566778899AABBCCDDEEFF'), "
        "UNHEX('3B30000001000000'))");
    std::vector<TagsG2DataRow> rows;
    try
    {
        Mapper().Read(rows);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "failed alloc while reading");
    }
}

}  // namespace
