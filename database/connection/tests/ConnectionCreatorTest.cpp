// The connection creator's retries and error texts against the real driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>

#include "database/connection/MSSQLOtlConnectionResource.h"
#include "database/connection/OtlConnectionCreator.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/odbc/ConnectionSecrets.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlTypes.h"
#include "database/testing/TestDatabase.h"

namespace
{

using Brix::Database::Common::CConnectionResource;
using Brix::Database::Common::DAL::OdbcOtl::COtlConnectionCreator;
using Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// Exercises COtlConnectionCreator first with a resource whose connect hook throws on demand, then
// with real driver errors, and checks the number of attempts and the text of the final
// runtime_error. Each copy made by CreateNew shares one Attempts object with its source, so the
// count adds up whichever instance connects. A test sets failFirst and failText before
// CreateConnection and reads connects afterwards. The real failures come from rewriting keys of
// the test connection string.
struct Attempts
{
    int connects = 0;
    int failFirst = 0;
    std::string failText = "simulated log-on failure";
};

// Counts log-on attempts; the first failFirst of them fail as a driver would.
class CCountingResource : public COtlConnectionResource
{
public:
    explicit CCountingResource(std::shared_ptr<Attempts> attempts) : m_attempts(std::move(attempts)) {}
    std::shared_ptr<CConnectionResource> CreateNew() override
    {
        // Hands on the same counter rather than a fresh one; otherwise attempts made on a copy
        // would not show in the test's own pointer.
        return std::make_shared<CCountingResource>(m_attempts);
    }

protected:
    void OnBeforeConnect() override
    {
        // Counts before comparing: with failFirst 1 the first call throws (1 <= 1) and the second
        // goes through (2 <= 1 is false). The exception's code 7 comes back as "(7)" in the
        // creator's text.
        if (++m_attempts->connects <= m_attempts->failFirst)
            throw otl_exception(m_attempts->failText, 7);
    }

private:
    std::shared_ptr<Attempts> m_attempts;
};

// A loopback port on which nothing listens.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port stays 0 and bind lets the system pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // Reads back which port the system picked. The socket never listens, so once it is closed a
    // connection to that port is refused.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string WithAttribute(const std::string& connection, const std::string& key, const std::string& value)
{
    // Replaces everything from the key up to the next semicolon. A key that is absent leaves the
    // string unchanged, and a value must not contain "$", which regex_replace treats specially.
    return std::regex_replace(connection, std::regex(key + "=[^;]*"), key + "=" + value);
}

TEST(ConnectionCreatorTest, WithoutPrototypeNothingIsCreated)
{
    COtlConnectionCreator creator(Brix::Testing::TestConnectionString(), 3, 120);
    EXPECT_THAT([&] { creator.CreateConnection(); },
                ThrowsMessage<std::runtime_error>("Cannot create connection. Connection prototype is NULL"));
}

TEST(ConnectionCreatorTest, CreatesLoggedOnConnectionsOfThePrototypesClass)
{
    COtlConnectionCreator creator(Brix::Testing::TestConnectionString(), 3, 120);
    auto attempts = std::make_shared<Attempts>();
    // One failure is within the three attempts allowed, so the caller sees a connection and no
    // error.
    attempts->failFirst = 1;
    creator.SetConnectionPrototype(std::make_shared<CCountingResource>(attempts));
    auto connection = creator.CreateConnection();
    ASSERT_NE(dynamic_cast<CCountingResource*>(connection.get()), nullptr);
    EXPECT_EQ(attempts->connects, 2);  // failed once, then logged on
    EXPECT_EQ(dynamic_cast<COtlConnectionResource&>(*connection).GetOtlConnect()->connected, 1);
    EXPECT_NO_THROW(creator.CheckDriverManager());
}

TEST(ConnectionCreatorTest, GivesUpAfterTheAllowedAttempts)
{
    // The first attempt is made whatever the limits say: zero attempts still gives one connect,
    // and a time limit of 0 or -5 seconds only rules out the retries.
    const struct
    {
        int maxAttempts;
        int maxSeconds;
        int expectedConnects;
    } cases[] = {{3, 120, 3}, {1, 120, 1}, {0, 120, 1}, {3, 0, 1}, {3, -5, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maxAttempts);
        auto attempts = std::make_shared<Attempts>();
        // More failures than any row allows attempts, so each row ends by giving up and not by
        // logging on.
        attempts->failFirst = 100;
        // 0xFF can't occur in UTF-8, and 0xC3 opens a two-byte sequence that the space does not
        // complete. The expected text shows that the space is lost along with them: "refusedby".
        attempts->failText = "refused\xFF\xC3 by driver";
        COtlConnectionCreator creator(Brix::Testing::TestConnectionString(), c.maxAttempts, c.maxSeconds);
        creator.SetConnectionPrototype(std::make_shared<CCountingResource>(attempts));
        // Bytes that are not UTF-8 do not reach the text.
        EXPECT_THAT([&] { creator.CreateConnection(); },
                    ThrowsMessage<std::runtime_error>("refusedby driver (7)"));
        EXPECT_EQ(attempts->connects, c.expectedConnects);
    }
}

TEST(ConnectionCreatorTest, AWrongPortFailsWithTheDriversTextAndCode)
{
    const std::string connection =
        WithAttribute(Brix::Testing::TestConnectionString(), "Port", std::to_string(ClosedPort()));
    // failFirst stays 0, so the hook only counts and the failure is the driver's own.
    auto attempts = std::make_shared<Attempts>();
    COtlConnectionCreator creator(connection, 3, 120);
    creator.SetConnectionPrototype(std::make_shared<CCountingResource>(attempts));
    try
    {
        creator.CreateConnection();
        FAIL() << "connected to a closed port";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), HasSubstr("Can't connect to server on '127.0.0.1'"));
        EXPECT_THAT(e.what(), HasSubstr("(2002)"));
    }
    // A real refusal is retried just like a simulated one, up to the limit of three.
    EXPECT_EQ(attempts->connects, 3);
}

TEST(ConnectionCreatorTest, AWrongPasswordFailsWithoutShowingIt)
{
    const std::string password = "Wr2uzTsacp5ukRxa";
    // The password is a distinctive string, so finding it anywhere in an error text can only mean
    // that it leaked from the connection string.
    const std::string connection = WithAttribute(Brix::Testing::TestConnectionString(), "Pwd", password);
    COtlConnectionCreator creator(connection, 3, 120);
    creator.SetConnectionPrototype(std::make_shared<COtlConnectionResource>());
    try
    {
        creator.CreateConnection();
        FAIL() << "logged on with a wrong password";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), HasSubstr("Access denied for user 'brix'"));
        EXPECT_THAT(e.what(), HasSubstr("(1045)"));
        EXPECT_THAT(e.what(), Not(HasSubstr(password)));
    }
    // The driver-manager probe does not show it either.
    try
    {
        creator.CheckDriverManager();
        FAIL() << "the probe logged on with a wrong password";
    }
    catch (const std::runtime_error& e)
    {
        // 28000 is the ODBC state for a failed authorization and 1045 the server's own code for
        // it, so the probe reached the server and was turned away there.
        EXPECT_THAT(e.what(),
                    HasSubstr("slencheck: error from driver calling SQLDriverConnect\n    28000:[1045]:"));
        EXPECT_THAT(e.what(), Not(HasSubstr(password)));
    }
}

TEST(ConnectionCreatorTest, AFailureAfterLogOnMakesTheNextAttemptsFindTheSessionOpen)
{
    COtlConnectionCreator creator(Brix::Testing::TestConnectionString(), 3, 120);
    creator.SetConnectionPrototype(
        std::make_shared<Brix::Database::DALOdbcOtlMSSQL::Common::CMSSQLOtlConnectionResource>());
    // The first attempt logs on and then fails on a statement that MariaDB refuses, leaving the
    // session open. The following attempts meet that open session, and the text of the last
    // failure is the one reported.
    EXPECT_THAT([&] { creator.CreateConnection(); },
                ThrowsMessage<std::runtime_error>("otl_connect is already connected (32031)"));
}

}  // namespace
