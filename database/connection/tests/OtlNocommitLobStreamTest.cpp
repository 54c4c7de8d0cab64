// Binding and reading every value kind of the statement stream against the
// real MariaDB driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/testing/TestDatabase.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Sends values through COtlNocommitLobStream into a temporary table and reads them back, checking
// the stored bytes on the server where a write and a read error could cancel out. InsertOne,
// ReadOne and Hex each open a stream on the fixture's connection and destroy it before returning,
// which puts the connection's long size back. Placeholders such as :id<int> fix the bind type, and
// values must be streamed in placeholder order. Each test has its own fixture and session, so it
// starts with an empty table.
class OtlNocommitLobStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 0 turns auto-commit off, so the rows stay in the session's open transaction.
        db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
        db.set_max_long_size(1048576);
        // The table vanishes with the session, so no test has to clean up. Its utf8mb4 character
        // set can hold 4-byte characters, so a "*" in a result comes from the stream and not from
        // the column.
        db.direct_exec(
            "CREATE TEMPORARY TABLE lob_t (id INT PRIMARY KEY, txt VARCHAR(255), uid BINARY(16), vb "
            "VARBINARY(100), "
            "blobv LONGBLOB, flag INT, dbl DOUBLE, created DATETIME(6), memo TEXT) CHARACTER SET utf8mb4");
    }

    // Runs one insert with a single bound value in the named column.
    template <class T>
    void InsertOne(int id, const char* column, const char* type, const T& value, int maxLong = 32768)
    {
        // The bind type comes from the caller and not from the C++ type, so the same value can be
        // tried against several kinds of placeholder.
        const std::string sql =
            std::string("INSERT INTO lob_t (id, ") + column + ") VALUES (:id<int>, :v<" + type + ">)";
        COtlNocommitLobStream s(1, sql.c_str(), db, false, maxLong);
        // With a buffer of one row, filling the last placeholder sends the insert.
        s << id << value;
    }

    // The buffer defaults to one row because long binary values can't be read with more.
    template <class T>
    T ReadOne(int id, const char* column, bool lobMode = true, int maxLong = 32768, int buffer = 1)
    {
        const std::string sql = std::string("SELECT ") + column + " FROM lob_t WHERE id = :id<int>";
        COtlNocommitLobStream s(buffer, sql.c_str(), db, lobMode, maxLong);
        s << id;
        // Value-initialized, so a read that leaves its target alone returns an empty or zero value
        // instead of an indeterminate one.
        T value{};
        s >> value;
        return value;
    }

    std::string Hex(int id, const char* column)
    {
        // The server does the conversion to hex, so the result shows the stored bytes untouched by
        // the stream's own text or binary decoding.
        const std::string sql = std::string("SELECT HEX(") + column + ") FROM lob_t WHERE id = :id<int>";
        COtlNocommitLobStream s(1, sql.c_str(), db, false, 32768);
        s << id;
        std::string value;
        s >> value;
        return value;
    }

    otl_connect db;
};

TEST_F(OtlNocommitLobStreamTest, TextIsStoredInTheBasicPlaneOnly)
{
    // A 4-byte character becomes a single "*", while two- and three-byte ones pass unchanged. The
    // literal with \x80 is split in two because "c" and "d" are hex digits and would otherwise be
    // taken into the escape.
    const struct
    {
        std::string written;
        std::string stored;
    } cases[] = {
        {"smile \xF0\x9F\x98\x80!", "smile *!"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x82\xAC \xE4\xB8\xAD", "\xE2\x82\xAC \xE4\xB8\xAD"},
        {"ab\x80"
         "cd",
         "abcd"},  // invalid UTF-8 is dropped
        {"", ""},
    };
    int id = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        InsertOne(++id, "txt", "char[255]", c.written);
        EXPECT_EQ(ReadOne<std::string>(id, "txt", false), c.stored);
    }
}

TEST_F(OtlNocommitLobStreamTest, SurrogatePairsReadAsTwoStars)
{
    // The plain non-committing stream writes characters above U+FFFF as
    // surrogate pairs; the statement stream reads each unit as "*".
    {
        otl_nocommit_stream s(1, "INSERT INTO lob_t (id, txt) VALUES (1, :v<char[32]>)", db);
        s << std::string("x\xF0\x9F\x98\x80y");
    }
    EXPECT_EQ(ReadOne<std::string>(1, "txt"), "x**y");
    // 78 and 79 are "x" and "y", with the four original bytes between them. The column holds the
    // real character, so the two stars arise on reading, one for each UTF-16 unit.
    EXPECT_EQ(Hex(1, "txt"), "78F09F988079");
}

TEST_F(OtlNocommitLobStreamTest, LongBinaryIsReadInPieces)
{
    // Longer than the 32768 bytes used for reading, so the value can't arrive in one piece.
    Bytes value(40000);
    // The factor 7 is odd, so the pattern runs through all 256 byte values, zero included. A read
    // that stopped at a zero byte or converted the data as text would not match.
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Written with 65536 because a long value must fit the stream's size when bound; the reads
    // below get by with less than the value's length.
    InsertOne(1, "blobv", "raw_long", value, 65536);

    EXPECT_EQ(ReadOne<Bytes>(1, "blobv", true, 32768), value);
    // A string target receives the same bytes with no character conversion, as the comparison with
    // the raw value shows.
    const std::string asText = ReadOne<std::string>(1, "blobv", true, 32768);
    EXPECT_EQ(asText, std::string(value.begin(), value.end()));

    // The same read, piece by piece through the layer's LOB stream.
    COtlNocommitLobStream s(1, "SELECT blobv FROM lob_t WHERE id = 1", db, true, 32768);
    otl_lob_stream lob;
    s >> lob;
    std::vector<int> pieces;
    otl_long_string piece(32768);
    while (!lob.eof())
    {
        lob >> piece;
        pieces.push_back(piece.len());
    }
    // The first piece fills the buffer and the second holds the rest: 40000 - 32768 = 7232.
    EXPECT_EQ(pieces, (std::vector<int>{32768, 7232}));
    EXPECT_EQ(lob.len(), 40000);
}

TEST_F(OtlNocommitLobStreamTest, LongBinaryReadsNeedLobModeAndOneRowBuffers)
{
    // Just 100 bytes, far below the size limit: the refusals below follow from the column's type
    // and the stream's settings, not from the length of the value.
    InsertOne(1, "blobv", "raw_long", Bytes(100, 1));
    EXPECT_THAT([&] { ReadOne<Bytes>(1, "blobv", false); },
                ThrowsMessage<std::runtime_error>(HasSubstr("lob_stream_mode needs to be turn ON")));
    EXPECT_THAT(
        [&] { ReadOne<Bytes>(1, "blobv", true, 32768, 10); },
        ThrowsMessage<std::runtime_error>(HasSubstr("Parameter [streamBufferSize] must be set to 1")));
}

TEST_F(OtlNocommitLobStreamTest, ShortBinaryReadsAreExactOrGuarded)
{
    InsertOne(1, "vb", "raw[100]", Bytes(16, 0xAB));
    // One byte more than the limit of 16 used below, to hit the boundary from the other side.
    InsertOne(2, "vb", "raw[100]", Bytes(17, 0xCD));
    InsertOne(3, "uid", "raw[16]", Bytes(16, 0x11));
    InsertOne(4, "vb", "raw[100]", otl_null());

    EXPECT_EQ(ReadOne<Bytes>(3, "uid", false, 16), Bytes(16, 0x11));  // exact: BINARY(16)
    EXPECT_EQ(ReadOne<Bytes>(1, "vb", false, 16), Bytes(16, 0xAB));   // guarded, fits
    // The value has 17 bytes against a limit of 16. It must be refused, since a silently shortened
    // value would look like valid data.
    EXPECT_THAT([&] { ReadOne<Bytes>(2, "vb", false, 16); },
                ThrowsMessage<std::runtime_error>(
                    "COtlNocommitLobStream: Buffer overflow. Failed to read the blob from the database."));
    // The same row reads in full under a larger limit, so the refusal above came from the limit
    // and not from the stored value.
    EXPECT_EQ(ReadOne<Bytes>(2, "vb", false, 32768), Bytes(17, 0xCD));
    // A vector or a string has no way to show NULL; it comes out as empty. Callers that must tell
    // the two apart need otl_value.
    EXPECT_EQ(ReadOne<Bytes>(4, "vb"), Bytes());
    EXPECT_EQ(ReadOne<std::string>(4, "vb"), "");
    InsertOne(5, "blobv", "raw_long", otl_null());
    EXPECT_EQ(ReadOne<Bytes>(5, "blobv"), Bytes());
}

// With a long column in the row, every column is read on its own; a short
// binary column before it keeps its value.
TEST_F(OtlNocommitLobStreamTest, ShortBinaryBesideLongBinaryKeepsItsValue)
{
    // Inserted as plain SQL, so the stream's binding plays no part and a wrong result can only
    // come from reading.
    db.direct_exec(
        "INSERT INTO lob_t (id, uid, vb, blobv) VALUES (1, UNHEX('00112233445566778899AABBCCDDEEFF'), "
        "NULL, REPEAT('b', 40000))");
    COtlNocommitLobStream s(1, "SELECT uid, vb, blobv FROM lob_t WHERE id = 1", db, true, 65536);
    // otl_value keeps a null flag beside the value, which tells the NULL in vb from an empty one.
    otl_value<std::string> uid;
    otl_value<std::string> vb;
    Bytes blob;
    s >> uid >> vb >> blob;
    EXPECT_FALSE(uid.is_null());
    EXPECT_EQ(uid.v.size(), 16u);
    // The last byte shows that the value arrived whole. The cast is needed because a signed char
    // would hold -1 here and never equal 0xFF.
    EXPECT_EQ(static_cast<unsigned char>(uid.v[15]), 0xFF);
    EXPECT_TRUE(vb.is_null());
    EXPECT_EQ(blob.size(), 40000u);
}

TEST_F(OtlNocommitLobStreamTest, IdentifiersAreSixteenBytesInTextOrder)
{
    const auto id = boost::uuids::string_generator()("00112233-4455-6677-8899-aabbccddeeff");
    InsertOne(1, "uid", "raw[16]", id);
    InsertOne(2, "uid", "raw[16]", otl_null());
    // The bytes stand in the order of the text form; the first three groups are not swapped as
    // they would be in a little-endian GUID layout.
    EXPECT_EQ(Hex(1, "uid"), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(ReadOne<boost::uuids::uuid>(1, "uid"), id);

    // NULL leaves the identifier as it was; a shorter value fills its start.
    const auto before = boost::uuids::string_generator()("ffffffff-ffff-ffff-ffff-ffffffffffff");
    // Filled with ff so that every byte the read leaves alone can be recognized.
    boost::uuids::uuid value = before;
    {
        COtlNocommitLobStream s(1, "SELECT uid FROM lob_t WHERE id = 2", db, true, 32768);
        s >> value;
    }
    EXPECT_EQ(value, before);
    InsertOne(3, "vb", "raw[100]", Bytes{1, 2});
    {
        COtlNocommitLobStream s(1, "SELECT vb FROM lob_t WHERE id = 3", db, true, 32768);
        s >> value;
    }
    // Two stored bytes replace the first two and the other fourteen keep their old value, so a
    // variable reused across rows can carry over parts of an earlier identifier.
    EXPECT_EQ(boost::uuids::to_string(value), "0102ffff-ffff-ffff-ffff-ffffffffffff");
}

TEST_F(OtlNocommitLobStreamTest, TimePointsAreWrittenToTheSecond)
{
    // The fraction sits just below the next second to tell cutting off from rounding: rounding
    // would move the time to 2024-03-01 00:00:00.
    const auto time = boost::posix_time::time_from_string("2024-02-29 23:59:59.999999");
    InsertOne(1, "created", "timestamp", time);
    COtlNocommitLobStream s(1, "SELECT created, CAST(created AS CHAR) FROM lob_t", db, true, 32768);
    otl_datetime read;
    // Set before the read so that microseconds would show up if any had been stored.
    read.frac_precision = 6;
    std::string text;
    s >> read >> text;
    EXPECT_EQ(read, otl_datetime(2024, 2, 29, 23, 59, 59, 0, 6));
    // The server's own text for the column confirms that the fraction is zero in the table and was
    // not merely lost on reading.
    EXPECT_EQ(text, "2024-02-29 23:59:59.000000");
}

TEST_F(OtlNocommitLobStreamTest, FlagsAreIntegers)
{
    // 2 and -3.0 check that any non-zero number counts as true, not just 1.
    db.direct_exec("INSERT INTO lob_t (id, flag, dbl) VALUES (1, 2, 0.5), (2, 0, -3.0)");
    InsertOne(3, "flag", "int", true);
    COtlNocommitLobStream s(1, "SELECT flag, dbl FROM lob_t ORDER BY id", db, false, 32768);
    std::vector<bool> flags;
    while (!s.eof())
    {
        bool a = false;
        bool b = false;
        s >> a >> b;
        flags.push_back(a);
        flags.push_back(b);
    }
    // 0.5 truncates to 0; the NULL double of the third row reads as false.
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false, true, true, false}));
    // Starts as true so that the read past the last row is seen to set it to false; the read does
    // not throw.
    bool past = true;
    s >> past;
    EXPECT_FALSE(past);
}

TEST_F(OtlNocommitLobStreamTest, UnsupportedCombinationsAreRefused)
{
    {
        COtlNocommitLobStream s(
            1, "INSERT INTO lob_t (id, txt, created) VALUES (:id<int>, :t<char[32]>, :c<timestamp>)", db,
            false, 32768);
        s << 1;
        // A refused write does not use up its placeholder: the string sent next still lands in :t.
        EXPECT_THAT([&] { s << Bytes{1}; }, ThrowsMessage<std::runtime_error>(
                                                "COtlNocommitLobStream: It is not supported to write data of "
                                                "type otl_var_char (text) from std::vector."));
        s << std::string("t");
        // The stream now stands at the timestamp placeholder, whose type is the 8 in the message.
        EXPECT_THAT([&] { s << std::string("x"); },
                    ThrowsMessage<std::runtime_error>(
                        "COtlNocommitLobStream (write): Not supported data type: 8 from std::string"));
        EXPECT_THAT([&] { s << Bytes{1}; },
                    ThrowsMessage<std::runtime_error>(
                        "COtlNocommitLobStream (write): Not supported data type: 8 from "
                        "std::vector"));
        // Fills the last placeholder, so the row is sent and the update below finds id 1.
        s << otl_null();
    }
    db.direct_exec("UPDATE lob_t SET memo = 'long text' WHERE id = 1");
    EXPECT_THAT([&] { ReadOne<std::string>(1, "memo", false); },
                ThrowsMessage<std::runtime_error>(
                    "COtlNocommitLobStream: type otl_var_varchar_long is not supported to read into string"));
    EXPECT_THAT(
        [&] { ReadOne<Bytes>(1, "txt"); },
        ThrowsMessage<std::runtime_error>("COtlNocommitLobStream: It is not supported to read data of type "
                                          "otl_var_char (text) to std::vector."));
    // The type 4 in the message is that of the integer column: numbers are not turned into bytes,
    // nor into text in the check that follows.
    EXPECT_THAT(
        [&] { ReadOne<Bytes>(1, "id"); },
        ThrowsMessage<std::runtime_error>("COtlNocommitLobStream: Unknown type 4 read into std::vector"));
    EXPECT_THAT([&] { ReadOne<std::string>(1, "id"); },
                ThrowsMessage<std::runtime_error>("COtlNocommitLobStream: type 4 to read into string"));
    // The plain non-committing stream reads a long text column as text.
    otl_nocommit_stream plain(1, "SELECT memo FROM lob_t WHERE id = 1", db);
    std::string memo;
    plain >> memo;
    EXPECT_EQ(memo, "long text");
}

TEST_F(OtlNocommitLobStreamTest, TheConnectionsLongSizeIsPutBack)
{
    ASSERT_EQ(db.get_max_long_size(), 1048576);
    {
        COtlNocommitLobStream s(1, "SELECT 1", db, true, 0);
        // A requested size of 0 is raised to 1 on the connection.
        EXPECT_EQ(db.get_max_long_size(), 1);
        {
            COtlNocommitLobStream inner(1, "SELECT 2", db, true, 16);
            EXPECT_EQ(db.get_max_long_size(), 16);
        }
        // The inner stream puts back the 1 it found and not the connection's original size. This
        // is why nested streams must be destroyed innermost first.
        EXPECT_EQ(db.get_max_long_size(), 1);
    }
    EXPECT_EQ(db.get_max_long_size(), 1048576);
    // The destructor does not run for an object whose constructor throws, so the size has to be
    // put back on that path too; the next line checks it.
    EXPECT_THROW(COtlNocommitLobStream(1, "SELECT * FROM no_such_table", db, false, 77), otl_exception);
    EXPECT_EQ(db.get_max_long_size(), 1048576);

    // A long value must fit the statement's size when written.
    EXPECT_THAT([&] { InsertOne(1, "blobv", "raw_long", Bytes(40000), 32768); },
                ThrowsMessage<otl_exception>("Input otl_long_string is too large to fit into the buffer"));
}

}  // namespace
