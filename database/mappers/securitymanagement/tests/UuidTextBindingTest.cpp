/*
 * Checks the parser that turns a uuid text into a uuid and the binding that hands its bytes to a
 * statement. The first test runs accepted and faulty spellings through Parsed() without a
 * database; the second binds one text to a stream and lets MySQL show what arrived.
 */
#include <gmock/gmock.h>

#include <boost/uuid/uuid_io.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/securitymanagement/UuidTextBinding.h"
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/transactions/TransactionWork.h"

// Uuid texts bound as raw[16] parameters.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::BindUuidText;
using Brix::Database::Common::DAL::OdbcOtl::Server::ParseUuidText;

/// The parsed uuid's text, or the error's.
std::string Parsed(const std::string& text)
{
    try
    {
        // to_string writes lower case with dashes, so each accepted spelling compares equal to the
        // same text.
        return boost::uuids::to_string(ParseUuidText(text));
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
}

TEST(UuidTextBindingTest, DashesAndBracesAreOptionalAndEveryFaultHasItsPosition)
{
    const std::string uuid = "0a0b0c0d-0e0f-1011-1213-14151617181f";
    // Positions count from 0 and include an opening brace, so a missing closing brace is reported
    // at 37, after 1 + 36 characters. The first dash settles the form: without it a later dash is
    // a fault (position 12, after 12 digits), with it the next one is required (position 13, after
    // 8 digits, a dash and 4 digits). A closing brace without an opening one counts as extra
    // input.
    const struct
    {
        std::string text;
        std::string parsed;
    } cases[] = {
        {uuid, uuid},
        {"0A0B0C0D0E0F1011121314151617181F", uuid},
        {"{" + uuid + "}", uuid},
        {"{0a0b0c0d0e0f1011121314151617181f}", uuid},
        {"", "Invalid UUID string at position 0: unexpected end of input"},
        {"0a0b0c0d-0e0f", "Invalid UUID string at position 13: unexpected end of input"},
        {"{" + uuid, "Invalid UUID string at position 37: unexpected end of input"},
        {"0a0b0c0g-0e0f-1011-1213-14151617181f", "Invalid UUID string at position 7: hex digit expected"},
        {"0a0b0c0d0e0f-1011-1213-14151617181f", "Invalid UUID string at position 12: hex digit expected"},
        {"0a0b0c0d-0e0f1011-1213-14151617181f", "Invalid UUID string at position 13: dash expected"},
        {"{" + uuid + ")", "Invalid UUID string at position 37: closing brace expected"},
        {uuid + " ", "Invalid UUID string at position 36: unexpected extra input"},
        {uuid + "}", "Invalid UUID string at position 36: unexpected extra input"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.text), c.parsed) << c.text;
}

TEST_F(CSecurityMapperTest, BoundUuidTextReachesTheDatabaseAsItsSixteenBytes)
{
    Brix::Database::Common::DAL::OdbcOtl::CTransactionWork work(
        Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(), "UuidTextBindingTest",
        nullptr, nullptr);
    // HEX gives two digits per byte, so 32 digits prove that 16 bytes arrived and not the 34
    // characters of the braced text.
    Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream stream(1, "SELECT LOWER(HEX(:p1<raw[16]>))",
                                                                       work.GetConnection(), true, 64);
    // Binding the only parameter is enough to run the query; the result is read straight after it.
    BindUuidText(stream, "{0A0B0C0D0E0F1011121314151617181F}");
    std::string hex;
    stream >> hex;
    EXPECT_EQ(hex, "0a0b0c0d0e0f1011121314151617181f");
}

}  // namespace
}  // namespace Brix::Testing
