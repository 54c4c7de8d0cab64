// The SQL scan on the test MariaDB through the real ODBC driver: every
// column type read into the table, the type checks of the set-up against the
// table's columns, and the checks of the result's columns with their
// messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/operators/SqlScanOp.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/operators/tests/ScanDatabase.h"
#include "database/etl/plan/DescribeColumnsPlanNode.h"
#include "database/etl/plan/DictionaryManager.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/ResultRows.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using testing::HasSubstr;

std::string Plan(const std::string& scan)
{
    // The scan text must be a complete JSON object. The describe node d only serves as the
    // consumer of s; the tests read the scan's own block with BlockOf(*engine, "s").
    return R"({"nodes":{"s":)" + scan +
           R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]}},"edges":[["s","d"]]})";
}

// Reads a cell the way the store keeps it: the cell holds a code, and the column's dictionary
// turns the code into the value. A null cell gives nullopt before any dictionary is touched.
template <class T>
std::optional<T> Value(AbstractTable& table, const std::string& column, std::uint64_t row)
{
    const auto index = static_cast<std::uint64_t>(table.getColumnIndex(column));
    if (table.isNull(index, row))
        return std::nullopt;
    // The cast to a reference throws std::bad_cast when T is not the dictionary's value type, so
    // each call also checks the type the scan gave the column.
    const auto& dictionary = dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(index, row));
    return dictionary.getValueForCode(table.getCode(index, row));
}

boost::uuids::uuid Uuid(const std::string& bytes)
{
    // Starting from zeros pads short input: 10 bytes give those 10 and six zeros. The memcpy below
    // stops at 16, so longer input is cut.
    boost::uuids::uuid id{};
    std::memcpy(id.data, bytes.data(), std::min<std::size_t>(bytes.size(), 16));
    return id;
}

class SqlScanTest : public testing::Test
{
protected:
    SqlScanTest() : m_db("etlscan", false) {}

    CScanDatabase m_db;
};

TEST_F(SqlScanTest, EveryColumnTypeIsReadWithNullsAndWholeSeconds)
{
    m_db.Exec(
        "CREATE TABLE tbld_kinds (id INT, small SMALLINT, big BIGINT, label VARCHAR(40), hash BINARY(16), "
        "raw VARBINARY(20), occurred DATETIME(3), ratio DOUBLE, payload MEDIUMBLOB)");
    // A blob of several pieces of the connection's long-value size.
    const int blobSize = m_db.connection.get_max_long_size() * 3 + 17;
    // Row 1 holds ordinary values, row 2 nulls except for a 20-byte raw value (40 hex digits), and
    // row 3 zeros and empty values, which must not be mixed up with nulls.
    m_db.Exec(
        "INSERT INTO tbld_kinds VALUES "
        "(1, -7, 5000000000, 'G\xC3\xBC\xF0\x9F\x98\x80 text', UNHEX('00112233445566778899AABBCCDDEEFF'), "
        "UNHEX('01020304050607080910'), '2024-02-29 13:45:30.999', 2.5, REPEAT('ab', " +
        std::to_string(blobSize / 2) + ")), (2, NULL, NULL, NULL, NULL, UNHEX('" + std::string(40, 'F') +
        "'), NULL, NULL, NULL), (3, 0, 0, '', NULL, '', '1999-12-31 23:59:59', -0.0, '')");
    // The binary columns state their type in the plan; the others leave it to be deduced from the
    // table.
    const auto engine = m_db.Run(Plan(ScanNodeText(
        "tbld_kinds",
        R"(["id","small","big","label",{"name":"hash","type":"uuid"},{"name":"raw","type":"uuid"},"occurred","ratio",{"name":"payload","type":"blob"}])",
        "SELECT id, small, big, label, hash, raw, occurred, ratio, payload FROM tbld_kinds ORDER BY id")));
    const auto table = BlockOf(*engine, "s");
    // Stops the test here if rows are missing, since the cell reads below need all three.
    ASSERT_EQ(table->getRowCount(), 3u);
    EXPECT_EQ(Value<std::int32_t>(*table, "id", 0), 1);
    EXPECT_EQ(Value<std::int16_t>(*table, "small", 0), -7);
    EXPECT_EQ(Value<std::int64_t>(*table, "big", 0), 5000000000LL);
    EXPECT_EQ(Value<std::string>(*table, "label", 0), "G\xC3\xBC\xF0\x9F\x98\x80 text");
    // The first byte is zero, so the length 16 must be given; without it the string would end
    // before its first byte.
    EXPECT_EQ(Value<boost::uuids::uuid>(*table, "hash", 0),
              Uuid(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16)));
    // Ten bytes are padded with zeros, twenty cut to sixteen, none is null.
    EXPECT_EQ(Value<boost::uuids::uuid>(*table, "raw", 0),
              Uuid(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x10", 10)));
    EXPECT_EQ(Value<boost::uuids::uuid>(*table, "raw", 1), Uuid(std::string(16, '\xFF')));
    EXPECT_EQ(Value<boost::uuids::uuid>(*table, "raw", 2), std::nullopt);
    // The stored fraction .999 is dropped, not rounded up to second 31.
    EXPECT_EQ(Value<ptime>(*table, "occurred", 0), time_from_string("2024-02-29 13:45:30"));
    EXPECT_EQ(Value<double>(*table, "ratio", 0), 2.5);
    const auto blob = Value<brix_blob_t>(*table, "payload", 0);
    ASSERT_TRUE(blob);
    // REPEAT writes whole pairs, so an odd blobSize loses one byte: 17 would give 8 pairs and 16
    // bytes. The size shows that no piece was lost or read twice.
    ASSERT_EQ(blob->size(), static_cast<std::size_t>(blobSize / 2 * 2));
    // Only the two ends are compared here; ScanThenInsertCopiesEveryColumnType compares whole
    // blobs by their MD5.
    EXPECT_EQ(std::string(blob->begin(), blob->begin() + 4), "abab");
    EXPECT_EQ(std::string(blob->end() - 2, blob->end()), "ab");
    // Row 1 is the row of nulls. Columns id and raw are left out because they hold values there.
    for (const char* column : {"small", "big", "label", "hash", "occurred", "ratio", "payload"})
    {
        SCOPED_TRACE(column);
        EXPECT_TRUE(table->isNull(static_cast<std::uint64_t>(table->getColumnIndex(column)), 1));
    }
    // An empty text is a value, an empty long raw value a null cell.
    EXPECT_EQ(Value<std::string>(*table, "label", 2), "");
    EXPECT_EQ(Value<brix_blob_t>(*table, "payload", 2), std::nullopt);
    EXPECT_EQ(Value<ptime>(*table, "occurred", 2), time_from_string("1999-12-31 23:59:59"));
    const auto& scan = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "s"));
    EXPECT_TRUE(scan.hasBlobColumn);
    EXPECT_EQ(scan.rowCount, 3u);
    EXPECT_EQ(scan.sqlText, scan.query);
}

TEST_F(SqlScanTest, DoublesGetCodesInRowOrderAndRepeatedRunsShareDictionaries)
{
    m_db.Exec("CREATE TABLE tbld_ratio (id INT, ratio DOUBLE)");
    m_db.Exec("INSERT INTO tbld_ratio VALUES (1, 0.5), (2, NULL), (3, 0.5), (4, 1.5)");
    const std::string scan =
        ScanNodeText("tbld_ratio", R"(["id","ratio"])", "SELECT id, ratio FROM tbld_ratio ORDER BY id");
    // Two separate scan nodes with the same text, each with its own consumer, so that any sharing
    // between them comes from the engine and not from a common operator.
    const std::string plan =
        R"({"nodes":{"s":)" + scan + R"(,"t":)" + scan +
        R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]},"e":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]}},"edges":[["s","d"],["t","e"]]})";
    const auto engine = m_db.Run(plan);
    const auto first = BlockOf(*engine, "s");
    const auto second = BlockOf(*engine, "t");
    // The ratios 0.5, NULL, 0.5, 1.5 get the codes 0, none, 1, 2. The repeated 0.5 gets a new code
    // instead of reusing 0, and the null uses none up, so equal doubles can have different codes.
    EXPECT_EQ(first->getCode(1, 0), 0);
    EXPECT_TRUE(first->isNull(1, 1));
    EXPECT_EQ(first->getCode(1, 2), 1);
    EXPECT_EQ(first->getCode(1, 3), 2);
    // Both scans of the table code their columns with the same dictionaries.
    EXPECT_EQ(first->getDictionary(1, 0), second->getDictionary(1, 0));
    // The manager finds a dictionary by table and column name, which is how the second scan comes
    // to the same one.
    EXPECT_EQ(engine->dictionaryManager->Find("tbld_ratio", "ratio"), first->getDictionary(1, 0));
}

TEST_F(SqlScanTest, SetUpChecksTypesAgainstTheTablesColumns)
{
    m_db.Exec("CREATE TABLE tbld_typed (Name VARCHAR(30), data VARBINARY(40), text_value VARCHAR(300))");
    // An empty error means that the set-up must succeed. Column tag is not in the table but passes
    // because it states its type; missing states none, so there is nothing to deduce it from.
    const struct
    {
        std::string columns;
        std::string error;
    } cases[] = {
        // A blob type is exempt from the database type; the lookup ignores case.
        {R"([{"name":"data","type":"blob"},"name"])", ""},
        {R"([{"name":"data","type":"int"}])",
         "Column data has different data types (implicit: INT32, db-type: varbinary). Plan node name is s"},
        {R"(["missing"])",
         "Cannot deduce datatype for column missing. Table name is tbld_typed. Plan node name is s"},
        {R"(["name",{"name":"tag","type":"string"}])", ""},
        {R"([{"name":"name","type":"string"}])", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.columns);
        auto engine = m_db.Engine();
        // The operators are created but never pulled in this test, so "SELECT 1" does not have to
        // match the columns.
        engine->parseFromJson(ParsePlanText(Plan(ScanNodeText("tbld_typed", c.columns, "SELECT 1"))));
        try
        {
            engine->CreateOperators();
            // Reached only when nothing was thrown, so a case that expects a message fails here
            // instead of passing unnoticed.
            EXPECT_EQ(c.error, "");
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), c.error);
        }
    }
    // Widths come from the table, 512 where it reports none.
    auto engine = m_db.Engine();
    engine->parseFromJson(ParsePlanText(Plan(ScanNodeText(
        "tbld_typed", R"(["Name","text_value",{"name":"tag","type":"string"},{"name":"data","type":"blob"}])",
        "SELECT 1"))));
    engine->CreateOperators();
    const auto& scan = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "s"));
    // The metadata follows the order of the plan's column list, not that of the table; the indexes
    // below rely on this.
    ASSERT_EQ(scan.metadata.size(), 4u);
    EXPECT_EQ(scan.metadata[0].valueSize, 30);
    EXPECT_EQ(scan.metadata[1].valueSize, 300);
    // Column tag has no counterpart in the table, so no width is known for it.
    EXPECT_EQ(scan.metadata[2].valueSize, 512);
    // The type stated in the plan wins over the table's VARBINARY.
    EXPECT_EQ(scan.metadata[3].dataType, ColumnType::BLOB_TYPE);
    EXPECT_TRUE(scan.hasBlobColumn);
}

TEST_F(SqlScanTest, ResultColumnChecksFailWithTheirMessages)
{
    m_db.Exec("CREATE TABLE tbld_checked (a INT, b BIGINT, c VARCHAR(10))");
    m_db.Exec("INSERT INTO tbld_checked VALUES (1, 2, 'x')");
    // An empty error means that the scan must run. These cases pass the set-up and fail later,
    // when the scan compares the result's columns with the plan's or when the database refuses the
    // query.
    const struct
    {
        // Column x states its type, so the set-up accepts it although the table lacks it; the
        // error then comes from the database.
        std::string columns;
        // Names in the result are compared with case, so C does not match c, although the set-up's
        // lookup ignores case. COUNT(*) arrives as a 64-bit integer and is therefore refused for
        // the INT column a.
        std::string sql;
        // Positions in the messages count from zero: for the result a, c, b against a, b, c the
        // first difference is at position 1.
        std::string error;
    } cases[] = {
        {R"(["a","b"])", "SELECT a, b FROM tbld_checked", ""},
        // A 32-bit result for a 64-bit column is read; the reverse is refused.
        {R"(["a","b"])", "SELECT a, a AS b FROM tbld_checked", ""},
        {R"(["a","b"])", "SELECT b AS a, b FROM tbld_checked",
         "CSqlScanOp::GetNext(): Data types of column a are different (sql-type: 20, table-type: INT32)"},
        {R"(["a"])", "SELECT COUNT(*) AS a FROM tbld_checked",
         "CSqlScanOp::GetNext(): Data types of column a are different (sql-type: 20, table-type: INT32)"},
        {R"(["c"])", "SELECT c AS C FROM tbld_checked",
         "CSqlScanOp::GetNext(): Cannot find column name c in the select_clause or adHoc list"},
        {R"(["a"])", "SELECT a, b FROM tbld_checked",
         "CSqlScanOp::GetNext(): number of columns from select_clause is different to expected number of "
         "columns in select_clause"},
        {R"(["a","b","c"])", "SELECT a, c, b FROM tbld_checked",
         "CSqlScanOp::GetNext(): column on position 1 has different name. Column name in select_clause is c. "
         "Expected name is b. Different ordering of column names."},
        {R"(["a",{"name":"x","type":"int"}])", "SELECT a, x FROM tbld_checked", "Unknown column 'x'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sql);
        const std::string failure = m_db.Failure(Plan(ScanNodeText("tbld_checked", c.columns, c.sql)));
        // A successful run must give exactly the empty text. Failures are matched by a part of the
        // message because the one for x is worded by the database.
        if (c.error.empty())
            EXPECT_EQ(failure, "");
        else
            EXPECT_THAT(failure, HasSubstr(c.error));
    }
}

TEST_F(SqlScanTest, AdHocColumnsAreComputedAndMustNotBeSelected)
{
    m_db.Exec("CREATE TABLE tbld_adhoc (a INT)");
    m_db.Exec("INSERT INTO tbld_adhoc VALUES (4), (5)");
    // The text is appended to the members of the scan node, hence the leading comma. The scalar
    // fills column k with 9 in each row, without the query knowing about k.
    const std::string scalars =
        R"(,"scalars":[{"name":"brix.constant","column":"k","type":"int","value":9}])";
    const auto engine = m_db.Run(Plan(ScanNodeText("tbld_adhoc", R"(["a",{"name":"k","type":"int"}])",
                                                   "SELECT a FROM tbld_adhoc ORDER BY a", scalars)));
    const auto table = BlockOf(*engine, "s");
    EXPECT_EQ(Rows(*table), (std::vector<std::vector<std::string>>{{"4", "9"}, {"5", "9"}}));
    // With k both computed and selected, one ad hoc column and two selected ones make 3, while the
    // table has 2 columns.
    EXPECT_EQ(m_db.Failure(Plan(ScanNodeText("tbld_adhoc", R"(["a",{"name":"k","type":"int"}])",
                                             "SELECT a, a AS k FROM tbld_adhoc", scalars))),
              "CSqlScanOp::GetNext(): adHoc.size() + select_clause.size() != tbl.columns()");
}

TEST_F(SqlScanTest, ASecondPullReturnsTheSameBlockWithoutReading)
{
    m_db.Exec("CREATE TABLE tbld_once (a INT)");
    m_db.Exec("INSERT INTO tbld_once VALUES (1)");
    const auto engine = m_db.Run(Plan(ScanNodeText("tbld_once", R"(["a"])", "SELECT a FROM tbld_once")));
    const auto block = OperatorOf(*engine, "s").GetNext(-1);
    // Without the table a new read would fail, so the next pull can only succeed from the block
    // the operator holds.
    m_db.Exec("DROP TABLE tbld_once");
    EXPECT_EQ(OperatorOf(*engine, "s").GetNext(-1), block);
    EXPECT_EQ(block->table->getRowCount(), 1u);
}

TEST_F(SqlScanTest, DescribeColumnsListsTheInputsColumnsAndTypes)
{
    m_db.Exec("CREATE TABLE tbld_described (id INT, label VARCHAR(10), at DATETIME)");
    // The dictionary setting of label shows up below as the U after STRING.
    const std::string scan =
        ScanNodeText("tbld_described", R"(["id",{"name":"label","dict":"UNORDERED"},"at"])",
                     "SELECT id, label, at FROM tbld_described");
    const auto engine =
        m_db.Run(R"({"nodes":{"s":)" + scan +
                 R"(,"d":{"type":"DESCRIBE_COLUMNS_PLAN_NODE","columns":[]}},"edges":[["s","d"]]})");
    const auto described = BlockOf(*engine, "d");
    EXPECT_EQ(GetColumnNames(*described),
              (std::vector<std::string>{"TABLE_NAME", "COLUMN_NAME", "COLUMN_TYPE"}));
    EXPECT_EQ(Rows(*described),
              (std::vector<std::vector<std::string>>{
                  {"--", "id", "INT32"}, {"--", "label", "STRING U"}, {"--", "at", "DATE_TIME"}}));
    // Another pull answers the table already built.
    EXPECT_EQ(OperatorOf(*engine, "d").GetNext(-1)->table, described);

    // TYPE is a placeholder that each case below replaces. Both scans lead into d, so a node that
    // takes one input must refuse the plan.
    const std::string twoInputs = R"({"nodes":{"s":)" + scan + R"(,"t":)" + scan +
                                  R"(,"d":{"type":"TYPE","columns":[]}},"edges":[["s","d"],["t","d"]]})";
    const struct
    {
        std::string type;
        std::string error;
    } cases[] = {
        {R"(DESCRIBE_COLUMNS_PLAN_NODE")", "CDescribeColumnsOperator::size() != 1"},
        {R"(PARAMETER_PLAN_NODE","fnName":"x","parameters":[])", "CParameterOperator::size() != 1"},
    };
    for (const auto& c : cases)
    {
        std::string text = twoInputs;
        // The search is case-sensitive and includes the closing quote, so it passes over the
        // "type" keys. The five characters replaced are TYPE and that quote; the replacement
        // brings its own quote, which lets the parameter node add further members after its type.
        text.replace(text.find(R"(TYPE")"), 5, c.type);
        EXPECT_EQ(m_db.Failure(text), c.error);
    }
}

// What the MariaDB driver reports for columns, aggregates and casts. The
// scan's type check compares it with the type the table's catalogue gives and
// tolerates only a 32-bit result for a 64-bit column: MEDIUMINT (catalogue
// 64-bit, reported 32-bit) is read, while INT UNSIGNED (catalogue 32-bit,
// reported 64-bit) and FLOAT (catalogue double, reported single precision)
// fail the check; sums and averages arrive as doubles, counts, casts to
// SIGNED and sums of integers with a constant as 64-bit integers.
TEST_F(SqlScanTest, DriverDescriptionsOfResultColumns)
{
    // The table stays empty for the first loop: the driver describes result columns without any
    // row.
    m_db.Exec(
        "CREATE TABLE tbld_driver (ti TINYINT, si SMALLINT, mi MEDIUMINT, i INT, iu INT UNSIGNED, bi BIGINT, "
        "f FLOAT, d DOUBLE, b BOOLEAN, dt DATETIME, bin BINARY(16), vb VARBINARY(40), mb MEDIUMBLOB, "
        "vc VARCHAR(20))");
    // Besides plain columns, the list holds expressions whose type differs from that of their
    // argument: SUM(i) is a double and i + 1 a 64-bit integer although i is a 32-bit one.
    const struct
    {
        std::string expression;
        std::int32_t reported;
    } cases[] = {
        {"ti", OtlShort},
        {"si", OtlShort},
        {"mi", OtlInt},
        {"i", OtlInt},
        {"iu", OtlBigint},
        {"bi", OtlBigint},
        {"f", otl_var_float},
        {"d", OtlDouble},
        {"b", OtlShort},
        {"dt", OtlTimestamp},
        {"bin", OtlRaw},
        {"vb", OtlRaw},
        {"mb", OtlLongRaw},
        {"vc", OtlText},
        {"COUNT(*)", OtlBigint},
        {"MAX(i)", OtlInt},
        {"MAX(ti)", OtlShort},
        {"MIN(bi)", OtlBigint},
        {"SUM(i)", OtlDouble},
        {"SUM(bi)", OtlDouble},
        {"AVG(i)", OtlDouble},
        {"CAST(i AS SIGNED)", OtlBigint},
        {"CAST(bi AS UNSIGNED)", OtlBigint},
        {"CAST(ti AS INT)", OtlInt},
        {"CAST(vc AS BINARY(16))", OtlRaw},
        {"CAST(vc AS CHAR(10))", OtlText},
        {"i + 1", OtlBigint},
        {"COALESCE(i, 0)", OtlInt},
        {"1", OtlInt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        otl_nocommit_stream stream(1, ("SELECT " + c.expression + " FROM tbld_driver").c_str(),
                                   m_db.connection);
        int count = 0;
        const otl_var_desc* described = stream.describe_out_vars(count);
        // Must hold before the first description is read below.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(described[0].ftype, c.reported);
    }
    // The smallest MEDIUMINT and the largest INT UNSIGNED: the first fits a 32-bit integer, the
    // second does not. With a row present, the accepted column mi is really read and not only
    // described.
    m_db.Exec("INSERT INTO tbld_driver (mi, iu, f) VALUES (-8388608, 4294967295, 0.5)");
    const struct
    {
        std::string column;
        std::string error;
    } scans[] = {
        {"mi", ""},
        {"iu",
         "CSqlScanOp::GetNext(): Data types of column iu are different (sql-type: 20, table-type: INT32)"},
        {"f",
         "CSqlScanOp::GetNext(): Data types of column f are different (sql-type: 3, table-type: "
         "DOUBLE_TYPE)"},
    };
    for (const auto& c : scans)
    {
        SCOPED_TRACE(c.column);
        // The whole message is compared, and an empty one means that the scan ran.
        EXPECT_EQ(m_db.Failure(Plan(ScanNodeText("tbld_driver", "[\"" + c.column + "\"]",
                                                 "SELECT " + c.column + " FROM tbld_driver"))),
                  c.error);
    }
}

TEST_F(SqlScanTest, TimestampsOutsideTheDateRangeFailAndLeaveTheCellUnwritten)
{
    m_db.Exec("CREATE TABLE tbld_old (id INT, at DATETIME)");
    // DATETIME accepts the year 1300, but boost's dates begin in 1400, so the second row fails
    // only when the scan converts it.
    m_db.Exec("INSERT INTO tbld_old VALUES (1, '2000-01-01 00:00:00'), (2, '1300-06-01 10:00:00')");
    auto engine = m_db.Engine();
    engine->parseFromJson(ParsePlanText(
        Plan(ScanNodeText("tbld_old", R"(["id","at"])", "SELECT id, at FROM tbld_old ORDER BY id"))));
    // The operators are created and pulled by hand, so that the exception reaches the test with
    // its type and the scan can be looked at afterwards.
    engine->CreateOperators();
    auto& scan = OperatorOf(*engine, "s");
    EXPECT_THAT([&] { scan.GetNext(-1); },
                testing::ThrowsMessage<std::out_of_range>("Year is out of valid range: 1400..9999"));
    // The block stays with the rows read so far; the failed cell holds nothing.
    const auto table = scan.GetNext(-1)->table;
    // The second row counts although its at cell failed, so a row count alone does not show that a
    // read was completed.
    ASSERT_EQ(table->getRowCount(), 2u);
    EXPECT_EQ(Value<ptime>(*table, "at", 0), time_from_string("2000-01-01 00:00:00"));
    EXPECT_TRUE(table->isNull(1, 1));
}

TEST_F(SqlScanTest, ImprintChecksRunOnlyWhenSwitchedOnAndDuplicatesAreReported)
{
    m_db.Exec("CREATE TABLE tbld_username (skey INT, name VARCHAR(20))");
    // The name ann stands under the keys 1 and 3, which is the one duplicate value expected in the
    // log.
    m_db.Exec("INSERT INTO tbld_username VALUES (1, 'ann'), (2, 'bob'), (3, 'ann')");
    const std::string plan = Plan(ScanNodeText("tbld_username", R"(["skey","name"])",
                                               "SELECT skey, name FROM tbld_username ORDER BY skey",
                                               R"(,"duplicate":{"keys":["skey"],"values":["name"]})"));
    // One manager serves all the runs, so what one scan collects is what the next is compared
    // with.
    CMemoryTableImprintManager manager;
    // Fetched before any scan; the pair counts below show that the scans fill this same object.
    const auto imprint = manager.Find("tbld_username");
    // Each run gets a new engine, so only the manager carries state from one to the next. A null
    // resource means that none is registered.
    auto run = [&](bool imprints, std::shared_ptr<CETLResource> resource)
    {
        auto engine = m_db.Engine();
        engine->imprints = imprints;
        if (resource)
            engine->resources["dimFingerprint"] = resource;
        engine->Run(ParsePlanText(plan));
    };
    {
        Brix::Testing::CLogCapture capture;
        run(false, std::make_shared<CDimensionTableImprints>(&manager));
        // With imprints switched off no pair is kept, even though the resource is registered.
        EXPECT_EQ(imprint->PairCount(), 0u);
        // Duplicates are reported with the first pairs, and never fail the scan.
        EXPECT_EQ(capture.Count("Detected 1 duplicate value(s) in object 'tbld_username'."), 1);
    }
    {
        Brix::Testing::CLogCapture capture;
        run(true, std::make_shared<CDimensionTableImprints>(&manager));
        // Three rows give three pairs of skey and name. Filling an empty imprint is not reported
        // as a difference.
        EXPECT_EQ(imprint->PairCount(), 3u);
        EXPECT_FALSE(capture.Contains("CImprintOnScan"));
    }
    // The imprint still holds bob for key 2, so the next scan finds a pair that differs from it.
    m_db.Exec("UPDATE tbld_username SET name = 'carl' WHERE skey = 2");
    {
        Brix::Testing::CLogCapture capture;
        run(true, std::make_shared<CDimensionTableImprints>(&manager));
        EXPECT_TRUE(
            capture.Contains("CImprintOnScan: Database contains records which are different or not "
                             "included in imprint. From table: tbld_username, result is new; "));
    }
    // A plain CETLResource is registered under the right name but has the wrong type. The table
    // still has rows here, so the scan does look at it.
    EXPECT_THAT([&] { run(true, std::make_shared<CETLResource>()); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::StartsWith("cannot convert resource 'dimFingerprint' to type '")));
    // Without rows nothing is collected and the resource is not looked at.
    m_db.Exec("DELETE FROM tbld_username");
    EXPECT_NO_THROW(run(true, nullptr));
}

// Uses no fixture and no database: the operators are built straight from a plan node, without the
// engine's set-up.
TEST(SqlScanOpTest, DictionariesNeedTheTableAndVariableTypesMapToValueTypes)
{
    // CreateOperators never ran for this scan, so it has no output table yet.
    CSqlScanOp scan(std::make_shared<CScanPlanNode>());
    EXPECT_THAT([&] { scan.SetupDictionary("a"); },
                testing::ThrowsMessage<std::runtime_error>(
                    "CSqlScanOp::SetupDictionary() table is not initialized."));
    EXPECT_EQ(scan.ComputeDomain("").sources.size(), 0u);
    EXPECT_EQ(CSqlScanOp::GetETLFromOTL(OtlBigint), DataType::Int64Type);
    EXPECT_EQ(CSqlScanOp::GetETLFromOTL(OtlRaw), DataType::UuidType);
    // Type 3 is what the scan reports for the FLOAT column in DriverDescriptionsOfResultColumns;
    // it has no value type to map to.
    EXPECT_THAT(
        [] { CSqlScanOp::GetETLFromOTL(3); },
        testing::ThrowsMessage<std::runtime_error>("CSqlScanOp::GetETLFromOTL(): unknown data type: ID[3]"));
    // This operator has no table either, yet the message is about the node, so the node's type is
    // checked before the table.
    CSqlScanOp wrongNode(std::make_shared<CDescribeColumnsPlanNode>());
    EXPECT_THAT([&] { wrongNode.SetupDictionary("a"); },
                testing::ThrowsMessage<std::runtime_error>("CScanPlanNode::dynamic_cast<>"));
}

TEST_F(SqlScanTest, SetupDictionaryKeepsTheFirstBindingAndRefusesToMergeFilledDictionaries)
{
    m_db.Exec("CREATE TABLE tbld_bound (a INT, t VARCHAR(10))");
    auto engine = m_db.Engine();
    engine->parseFromJson(
        ParsePlanText(Plan(ScanNodeText("tbld_bound", R"(["a","t"])", "SELECT a, t FROM tbld_bound"))));
    engine->CreateOperators();
    auto& scan = dynamic_cast<CSqlScanOp&>(OperatorOf(*engine, "s"));
    EXPECT_THAT(
        [&] { scan.SetupDictionary("x"); },
        testing::ThrowsMessage<std::runtime_error>("CSqlScanOp::SetupDictionary(): Cannot find table "
                                                   "'tbld_bound' and column 'x' in Dictionary manager."));
    // The dictionary bound by CreateOperators, against which all later bindings are compared.
    const auto first = scan.outputTable->getDictionaryByName("t");
    scan.SetupDictionary("t");
    // The binding is recorded under the node's name and the column's name, so it belongs to this
    // operator and not to the table.
    EXPECT_EQ(engine->operatorDictionaries.at({"s", "t"}), first);
    // A second binding takes the first one's dictionary while the manager's
    // holds no value, and refuses once it does.
    const auto other = CreateDictionary(ColumnType::STRING);
    // The manager and the output table both get the new dictionary, leaving the operator's
    // recorded binding as the only trace of the first. The next SetupDictionary call puts the
    // first back in both places.
    engine->dictionaryManager->Set("tbld_bound", "t", other);
    scan.outputTable->setDictionaryByName("t", other);
    scan.SetupDictionary("t");
    EXPECT_EQ(scan.outputTable->getDictionaryByName("t"), first);
    EXPECT_EQ(engine->dictionaryManager->Find("tbld_bound", "t"), first);
    // Asking for the code of an unknown value adds it. The manager holds this same dictionary
    // again by now, so one value in it is enough for the next binding to be refused.
    dynamic_cast<BaseDictionary<std::string>&>(*first).getCodeForValue("held");
    EXPECT_THAT([&] { scan.SetupDictionary("t"); },
                testing::ThrowsMessage<std::runtime_error>("Dictionary merging is not supported yet"));
}

// A plan that scans a table and inserts the block into another copies every
// column type: the UUID reader pads 10 bytes and cuts 20 to 16, timestamps
// lose their fraction, long values go both ways in pieces.
TEST_F(SqlScanTest, ScanThenInsertCopiesEveryColumnType)
{
    // Both tables share one definition, so any difference between them comes from the copying.
    const std::string columns =
        "(id INT, small SMALLINT, big BIGINT, label VARCHAR(40), hash BINARY(16), raw VARBINARY(20), "
        "occurred DATETIME(3), ratio DOUBLE, payload MEDIUMBLOB)";
    m_db.Exec("CREATE TABLE tbld_copy_src " + columns + " CHARACTER SET utf8mb4");
    m_db.Exec("CREATE TABLE tbld_copy_dst " + columns + " CHARACTER SET utf8mb4");
    const int blobSize = m_db.connection.get_max_long_size() * 2 + 5;
    // Row 3 tests the edges: the largest SMALLINT, an empty label, a very small negative double
    // and a blob with zero bytes at both ends, which must not cut it short.
    m_db.Exec(
        "INSERT INTO tbld_copy_src VALUES "
        "(1, -7, 5000000000, 'G\xC3\xBC\xF0\x9F\x98\x80 x', UNHEX('00112233445566778899AABBCCDDEEFF'), "
        "UNHEX('01020304050607080910'), '2024-02-29 13:45:30.999', 2.5, REPEAT('xy', " +
        std::to_string(blobSize / 2) + ")), (2, NULL, NULL, NULL, NULL, UNHEX('" + std::string(40, 'A') +
        "'), NULL, NULL, NULL), (3, 32767, -1, '', UNHEX('FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'), NULL, "
        "'1999-12-31 23:59:59', -1.25e-300, UNHEX('00FF00'))");
    const std::string names =
        R"(["id","small","big","label",{"name":"hash","type":"uuid"},{"name":"raw","type":"uuid"},"occurred","ratio",{"name":"payload","type":"blob"}])";
    // The scan feeds the insert node directly. The insert's column list keeps the order of the
    // scan's, so each value lands in the column of the same name.
    m_db.Run(
        R"({"nodes":{"s":)" +
        ScanNodeText("tbld_copy_src", names,
                     "SELECT id, small, big, label, hash, raw, occurred, ratio, payload FROM tbld_copy_src") +
        R"(,"ins":{"type":"INSERT_PLAN_NODE","tname":"tbld_copy_dst","columns":["id","small","big","label","hash","raw","occurred","ratio","payload"]}},"edges":[["s","ins"]]})");
    // HEX and MD5 compare the stored bytes, so the text rows do not depend on how the connection
    // converts characters or long values.
    const std::string select =
        "SELECT id, small, big, HEX(label), HEX(hash), HEX(raw), occurred, ratio, LENGTH(payload), "
        "MD5(payload) "
        "FROM ";
    const auto copied = Brix::Testing::RowsText(
        Brix::Testing::ResultRows(m_db.connection, select + "tbld_copy_dst ORDER BY id"));
    // Applies to the source in SQL what the copy is expected to have done. RPAD both pads and cuts
    // to 16 bytes: the 10-byte value gains six zeros and the 20-byte one loses four bytes.
    // DATE_FORMAT leaves out the fraction of the second.
    const auto source = Brix::Testing::RowsText(Brix::Testing::ResultRows(
        m_db.connection,
        "SELECT id, small, big, HEX(label), HEX(hash), HEX(RPAD(raw, 16, CHAR(0))), "
        "DATE_FORMAT(occurred, '%Y-%m-%d %H:%i:%s'), ratio, LENGTH(payload), MD5(payload) FROM tbld_copy_src "
        "ORDER "
        "BY id"));
    EXPECT_EQ(copied, source);
    // Both tables would also agree if the text had been damaged on its way into the source, so the
    // four UTF-8 bytes of the emoji are looked for directly.
    EXPECT_THAT(copied, HasSubstr("F09F9880"));
    // For the same reason the full blob length is looked for in the result.
    EXPECT_THAT(copied, HasSubstr(std::to_string(blobSize / 2 * 2)));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
