// Long binary inputs of one-row statements sent in pieces at execution,
// against the real MariaDB driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/odbc/OtlStream.h"
#include "database/testing/ResultRows.h"
#include "database/testing/TestDatabase.h"

namespace
{

// Bytes computed from position and seed: seed 1 starts 1, 32, 63, and the sequence repeats after
// 256 bytes. Different seeds give different contents, so values stored in the wrong row show up in
// the digests.
std::vector<unsigned char> Pattern(std::size_t size, unsigned char seed)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 31 + seed) & 0xff);
    return bytes;
}

TEST(OtlLongValueWriteTest, ValuesLargerThanAPieceArriveWholeInEveryRowOfAStatement)
{
    otl_connect db;
    db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
    // A temporary table belongs to its connection, so every stream in this test has to use db.
    db.direct_exec("CREATE TEMPORARY TABLE otl_long (id INT, payload MEDIUMBLOB)");
    // The limit lies between the sizes used: 200001 bytes pass, and the 400001 written at the end
    // are one too many.
    db.set_max_long_size(400000);
    const auto first = Pattern(200001, 1);
    const auto second = Pattern(65536, 2);
    {
        // The buffer size is 1, but one execution takes three value lists with six variables, so
        // the six ids below run the statement twice.
        otl_nocommit_stream insert(1,
                                   "insert into otl_long values "
                                   "(:a<int>,:b<raw_long>),(:c<int>,:d<raw_long>),(:e<int>,:f<raw_long>)",
                                   db);
        insert << 1;
        insert.write_bytes(first.data(), static_cast<long long>(first.size()));
        insert << 2;
        insert.write_bytes(second.data(), static_cast<long long>(second.size()));
        insert << 3 << otl_null();
        insert << 4;
        // A length of zero stores an empty value, not NULL: the row is expected to have length 0,
        // whereas rows 3 and 6 are given otl_null().
        insert.write_bytes(nullptr, 0);
        insert << 5;
        insert.write_bytes(first.data(), 10);
        insert << 6 << otl_null();
    }
    // Compares lengths and digests computed by the server, so the long values need not be read
    // back.
    const auto rows = Brix::Testing::ResultRows(
        db, "SELECT id, CAST(LENGTH(payload) AS CHAR), MD5(payload) FROM otl_long ORDER BY id");
    ASSERT_EQ(rows.size(), 6U);
    // Lets the server digest the expected bytes, sent as the single input of a separate statement.
    const auto md5 = [&](const std::vector<unsigned char>& bytes, std::size_t length)
    {
        otl_nocommit_stream digest(1, "SELECT MD5(:v<raw_long>)", db);
        digest.write_bytes(bytes.data(), static_cast<long long>(length));
        std::string text;
        digest >> text;
        return text;
    };
    EXPECT_EQ(rows[0], (Brix::Testing::ResultRow{"1", "200001", md5(first, first.size())}));
    EXPECT_EQ(rows[1], (Brix::Testing::ResultRow{"2", "65536", md5(second, second.size())}));
    EXPECT_EQ(rows[2], (Brix::Testing::ResultRow{"3", "NULL", "NULL"}));
    EXPECT_EQ(rows[3][1], "0");
    EXPECT_EQ(rows[4], (Brix::Testing::ResultRow{"5", "10", md5(first, 10)}));

    // The connection's maximum long size still bounds a value.
    otl_nocommit_stream tooLong(1, "insert into otl_long values (:a<int>,:b<raw_long>)", db);
    tooLong << 7;
    const auto big = Pattern(400001, 3);
    try
    {
        tooLong.write_bytes(big.data(), static_cast<long long>(big.size()));
        FAIL() << "a value above the maximum long size was taken";
    }
    catch (const otl_exception& error)
    {
        EXPECT_EQ(error.code, otl_error_long_string_too_large);
    }
    // Drops the 7 that was written without its payload, so no half-filled row remains when the
    // stream is destroyed.
    tooLong.rewind();
}

}  // namespace
