// What the acquisition check sends to the server, counted by the server
// session's own statement counters.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "database/odbc/OtlStream.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"

namespace Brix::Testing
{
namespace Common = Brix::Database::Common;
namespace DALOdbcOtlMSSQL = Brix::Database::DALOdbcOtlMSSQL;
namespace DALOdbcOtlMySQL = Brix::Database::DALOdbcOtlMySQL;

namespace
{

using Brix::Common::Database::IConnectionSmartPtr;
using Common::DAL::OdbcOtl::COtlConnectionResource;
using Counters = std::map<std::string, std::int64_t>;
using Handle = std::shared_ptr<IConnectionSmartPtr>;

/// What a session sent: prepares, executions of prepared statements, their
/// closes and resets, cursor fetches, commits, roll-backs, and the
/// statements the server answered (executions and commits among them). A
/// round trip is a prepare or an answered statement; a close is not.
struct Sent
{
    std::int64_t prepares = 0;
    std::int64_t executions = 0;
    std::int64_t closes = 0;
    std::int64_t resets = 0;
    std::int64_t fetches = 0;
    std::int64_t commits = 0;
    std::int64_t rollbacks = 0;
    std::int64_t answered = 0;

    std::int64_t RoundTrips() const { return prepares + answered; }
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s)
{
    return out << "prepares " << s.prepares << ", executions " << s.executions << ", closes " << s.closes
               << ", resets " << s.resets << ", fetches " << s.fetches << ", commits " << s.commits
               << ", roll-backs " << s.rollbacks << ", answered " << s.answered;
}

Sent Difference(Counters after, Counters before)
{
    auto d = [&](const char* name) { return after[name] - before[name]; };
    return {d("COM_STMT_PREPARE"), d("COM_STMT_EXECUTE"), d("COM_STMT_CLOSE"), d("COM_STMT_RESET"),
            d("COM_STMT_FETCH"),   d("COM_COMMIT"),       d("COM_ROLLBACK"),   d("QUESTIONS")};
}

Sent Minus(const Sent& a, const Sent& b)
{
    return {a.prepares - b.prepares,   a.executions - b.executions, a.closes - b.closes,
            a.resets - b.resets,       a.fetches - b.fetches,       a.commits - b.commits,
            a.rollbacks - b.rollbacks, a.answered - b.answered};
}

/// What `action` sent on the session of `connect`: the change of the
/// session's counters around it, less what reading them adds (measured by
/// two reads in a row). The action must leave `connect` on the same session.
Sent SentBy(otl_connect& connect, const std::function<void()>& action)
{
    const Counters first = ReadSessionCounters(connect);
    const Counters second = ReadSessionCounters(connect);
    action();
    const Counters third = ReadSessionCounters(connect);
    return Minus(Difference(third, second), Difference(second, first));
}

// A check prepares its statement once per connection; every later check is
// one execution and the commit: two round trips.
constexpr Sent kFirstCheck{1, 1, 0, 0, 0, 1, 0, 2};
constexpr Sent kLaterCheck{0, 1, 0, 0, 0, 1, 0, 2};

TEST(ConnectionCheckTest, PreparesOnceThenSendsOneExecutionAndTheCommit)
{
    CAdminScratchDatabase db;
    DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper mysql;
    // SQL Server's check statement is also valid on the test server.
    DALOdbcOtlMSSQL::Common::COtlMSSQLConnectionPoolMapper mssql;
    for (Common::IConnectionPoolMapper* mapper :
         std::initializer_list<Common::IConnectionPoolMapper*>{&mysql, &mssql})
    {
        auto resource = std::make_shared<COtlConnectionResource>();
        resource->Connect(db.ConnectionString());
        otl_connect& connect = *resource->GetOtlConnect();
        const Sent expected[] = {kFirstCheck, kLaterCheck, kLaterCheck};
        for (const Sent& cost : expected)
        {
            Common::ConnectionState state = Common::ConnectionState::Failed;
            EXPECT_EQ(SentBy(connect, [&] { state = mapper->CheckConnection(resource); }), cost);
            EXPECT_EQ(state, Common::ConnectionState::Ok);
            EXPECT_FALSE(connect.has_pending_work());
        }
        EXPECT_TRUE(resource->GetCheckStatement());
        // The statement goes before the session: logging off frees it, and a
        // new log-on prepares it anew.
        resource->Disconnect();
        EXPECT_FALSE(resource->GetCheckStatement());
        resource->Connect(db.ConnectionString());
        EXPECT_EQ(SentBy(connect, [&] { mapper->CheckConnection(resource); }), kFirstCheck);
        resource->Disconnect();
    }
    EXPECT_EQ(db.SettledSessionCount(0), 0);
}

TEST(ConnectionCheckTest, KilledSessionFailsTheKeptStatementWhichGoesWithIt)
{
    CAdminScratchDatabase db;
    auto resource = std::make_shared<COtlConnectionResource>();
    resource->Connect(db.ConnectionString());
    DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper mapper;
    ASSERT_EQ(mapper.CheckConnection(resource), Common::ConnectionState::Ok);
    ASSERT_TRUE(resource->GetCheckStatement());
    db.Kill(SessionId(*resource->GetOtlConnect()));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(mapper.CheckConnection(resource), Common::ConnectionState::Failed);
        EXPECT_FALSE(resource->GetCheckStatement());
    }
}

TEST(ConnectionCheckTest, AcquisitionFromThePoolAddsOnlyTheCheck)
{
    CAdminScratchDatabase db;
    db.Execute("CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB");
    TestPool test = MakePool(db.ConnectionString());
    Handle handle = test.pool->Acquire(120, "test");
    const auto resource = handle->GetConnection();
    otl_connect& connect = Otl(handle);
    // A holder's committed work, then its return and the next acquisition,
    // which takes the same connection (the most recently used).
    const Sent sent = SentBy(connect,
                             [&]
                             {
                                 connect.direct_exec("INSERT INTO t VALUES (1)");
                                 resource->Commit();
                                 handle.reset();
                                 handle = test.pool->Acquire(120, "test");
                             });
    ASSERT_EQ(handle->GetConnection(), resource);
    const Sent work{0, 0, 0, 0, 0, 1, 0, 2};
    EXPECT_EQ(Minus(sent, work), kLaterCheck);
    EXPECT_EQ(kLaterCheck.RoundTrips(), 2);
    handle.reset();
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM t"), 1);
    EXPECT_EQ(test.pool->GetIdleConnectionCount(), test.pool->GetConnectionCount());
}

}  // namespace
}  // namespace Brix::Testing
