/*
 * Builds a log table whose values can be worked out from the row number, and checks rows read from
 * it against the same formulas. The constructor fills the tables, ReadSelectJson describes the
 * select that reads them, ExpectRow recomputes from a row's primary key what it must contain, and
 * CountRead tells how many rows to expect. The SQL in the constructor and the arithmetic in
 * ExpectRow must be changed together.
 */
#include "database/logmappers/tests/LogFixture.h"

#include <gtest/gtest.h>

#include "database/cleanup/ConditionFromText.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/SelectObjectSerializable.h"

namespace Brix::Testing
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup::MakeConditionFromText;

CLogFixture::CLogFixture(std::int64_t rows) : CPooledScratchDatabase("brixlogrd")
{
    ExecuteOn(Cs(), "CREATE TABLE digits (d INT NOT NULL)");
    ExecuteOn(Cs(), "INSERT INTO digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
    ExecuteOn(
        Cs(),
        "CREATE TABLE tblf_fixture_event (CSN BIGINT NOT NULL PRIMARY KEY, sequence_no BIGINT NOT NULL, "
        "flag INT NULL, amount BIGINT NULL, ratio DOUBLE NULL, label VARCHAR(64) NULL, created DATETIME "
        "NULL, object_uuid BINARY(16) NULL, payload LONGBLOB NULL, resource BIGINT NULL, user_skey INT NOT "
        "NULL, marker BIGINT NULL) ENGINE=InnoDB");
    ExecuteOn(
        Cs(),
        "CREATE TABLE tbld_fixture_user (skey INT NOT NULL PRIMARY KEY, UserName VARCHAR(64) NOT NULL)");
    ExecuteOn(Cs(),
              "INSERT INTO tbld_fixture_user VALUES "
              "(0,'U0'),(1,'U1'),(2,'U2'),(3,'U3'),(4,'U4'),(5,'U5'),(6,'U6')");
    // Five copies of the digits table give n from 1 to 100,000, so a larger `rows` adds nothing.
    // The columns from flag to resource are NULL at multiples of their own divisors: row 35 lacks
    // both flag and amount. flag cycles through 0, 1 and -1.
    ExecuteOn(
        Cs(),
        "INSERT INTO tblf_fixture_event SELECT n, n + 1000000, IF(n % 7 = 0, NULL, n % 3 - 1), IF(n % 5 = 0, "
        "NULL, n * 10), IF(n % 11 = 0, NULL, n * 0.25), IF(n % 13 = 0, NULL, CONCAT('L', n)), IF(n % 17 = 0, "
        "NULL, TIMESTAMP('2024-01-01 00:00:00') + INTERVAL n SECOND), IF(n % 19 = 0, NULL, "
        "UNHEX(LPAD(HEX(n), 32, '0'))), IF(n % 23 = 0, NULL, REPEAT('p', 300)), IF(n % 29 = 0, NULL, n), "
        "n % 10, NULL FROM (SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d + 1 AS n FROM "
        "digits a, digits b, digits c, digits e, digits f) s WHERE n <= " +
            std::to_string(rows));
    // An update matches nothing when the table has fewer rows than its key. 30000 % 23 is 8, so
    // the large row is one that ExpectRow expects to have a payload.
    ExecuteOn(Cs(), "UPDATE tblf_fixture_event SET payload = REPEAT('b', " + std::to_string(kLargeSize) +
                        ") WHERE CSN = " + std::to_string(kLargeRow));
    ExecuteOn(Cs(), "UPDATE tblf_fixture_event SET marker = 1 WHERE CSN = " + std::to_string(kMarkerRow));
}

std::string CLogFixture::ReadSelectJson(const std::string& table, const std::string& extraColumn,
                                        std::int32_t extraSymbol)
{
    // A default row creator is enough, since the object is only written as JSON and reads no rows.
    CSelectObjectSerializable select{CSelectObjectSerializable::RowCreator()};
    select.SetTable(table, "A");
    select.AddSelect("A.sequence_no", BuildSetSequenceNoCall());
    select.AddSelect("A.payload", BuildAddSymbolBlobCall(Payload));
    select.AddSelect("A.flag", BuildAddSymbolBoolCall(Flag));
    select.AddSelect("A.amount", BuildAddSymbolIntegerCall(Amount));
    select.AddSelect("A.ratio", BuildAddSymbolDoubleCall(Ratio));
    select.AddSelect("A.label", BuildAddSymbolStringCall(Label));
    select.AddSelect("A.created", BuildAddSymbolTimeCall(Created));
    select.AddSelect("A.object_uuid", BuildAddSymbolUuidCall(Uuid));
    select.AddSelect("A.resource", BuildAddSymbolResourceCall(Resource));
    select.AddSelect("A.CSN", BuildSetPrimaryKeyCall());
    // The left join keeps events whose user is missing; they come back without a UserName.
    select.AddLeftJoin("tbld_fixture_user", "U", MakeConditionFromText("A.user_skey = U.skey"));
    select.AddSelect("U.UserName", BuildAddSymbolStringCall(UserName));
    if (!extraColumn.empty())
        select.AddSelect(extraColumn, BuildAddSymbolIntegerCall(extraSymbol));
    // The key bound is exclusive and the order follows the same key, so the last key read can
    // serve as the next p1.
    select.SetWhere(MakeConditionFromText("A.CSN>:p1<bigint>"));
    select.SetOrder({"A.CSN"});
    select.SetLimit(":p2<bigint>");
    return select.ToJson();
}

void CLogFixture::ExpectRow(const IUpgradeLogMapper::LogRow& row)
{
    const std::int64_t n = row.primaryKey;
    const auto& s = *row.symbols;
    SCOPED_TRACE("row " + std::to_string(n));
    EXPECT_EQ(row.sequenceNo, n + 1000000);
    // The select has no key-frame column, and -1 is what a row without one carries.
    EXPECT_EQ(row.keyframeNo, -1);
    // Presence is asserted before the value is taken, so a missing symbol is not read.
    ASSERT_EQ(s.Contains(Flag), n % 7 != 0);
    if (n % 7 != 0)
    {
        // flag holds -1 at multiples of 3 and must read as false; only the stored 1 is true.
        EXPECT_EQ(s.GetBool(Flag), n % 3 == 2);
    }
    ASSERT_EQ(s.Contains(Amount), n % 5 != 0);
    if (n % 5 != 0)
    {
        EXPECT_EQ(s.GetInt64(Amount), n * 10);
    }
    ASSERT_EQ(s.Contains(Ratio), n % 11 != 0);
    if (n % 11 != 0)
    {
        // Quarters are exact in binary, so the doubles can be compared for equality.
        EXPECT_EQ(s.GetDouble(Ratio), static_cast<double>(n) * 0.25);
    }
    ASSERT_EQ(s.Contains(Label), n % 13 != 0);
    if (n % 13 != 0)
    {
        EXPECT_EQ(s.GetString(Label), "L" + std::to_string(n));
    }
    ASSERT_EQ(s.Contains(Created), n % 17 != 0);
    if (n % 17 != 0)
    {
        // The timestamps run n seconds from midnight, so row 61 has second 1.
        EXPECT_EQ(s.GetTime(Created).second(), n % 60);
    }
    EXPECT_EQ(s.Contains(Uuid), n % 19 != 0);
    ASSERT_EQ(s.Contains(Payload), n % 23 != 0);
    if (n % 23 != 0)
    {
        EXPECT_EQ(s.GetBlob(Payload).size(), n == kLargeRow ? kLargeSize : kPayloadSize);
    }
    ASSERT_EQ(s.Contains(Resource), n % 29 != 0);
    if (n % 29 != 0)
    {
        EXPECT_EQ(s.GetResourceId(Resource), n);
    }
    ASSERT_EQ(s.Contains(UserName), n % 10 < 7);
    if (n % 10 < 7)
    {
        EXPECT_EQ(s.GetString(UserName), "U" + std::to_string(n % 10));
    }
}

// Repeats the join of the read select without its limit. skey is a primary key, so the join does
// not multiply rows: 100 rows and a `from` of 40 give 60.
std::int64_t CLogFixture::CountRead(std::int64_t from) const
{
    return std::stoll(
        QueryText(Cs(),
                  "SELECT CAST(COUNT(*) AS CHAR) FROM tblf_fixture_event AS A LEFT JOIN tbld_fixture_user AS "
                  "U ON A.user_skey = U.skey WHERE A.CSN>" +
                      std::to_string(from) + " AND A.CSN<=100000000000"));
}

}  // namespace Brix::Testing
