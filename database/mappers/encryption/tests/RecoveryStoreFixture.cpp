/*
 * Installs one scratch database per suite, then before each test empties the two recovery tables,
 * sets up a small hierarchy, grants the administrator's rights and opens a store over them. A
 * single capture sink hangs on the process's loggers; it is cleared before each test, and
 * afterwards its lines are searched for the secrets the test made. The suite set-up has to come
 * first, since the store and the SQL helpers all reach the database through s_db.
 */
#include "database/mappers/encryption/tests/RecoveryStoreFixture.h"

#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>
#include <mutex>

#include "database/odbc/OtlStream.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/DatabaseRetryException.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CComputer;
using Brix::Database::Common::DAL::OdbcOtl::Server::CGroup;

/// The sink on every logger of the process, attached once.
std::shared_ptr<CCaptureSink> EveryLogLine()
{
    // Static storage lets the lambda below use the sink without capturing it.
    static const std::shared_ptr<CCaptureSink> sink = std::make_shared<CCaptureSink>();
    static std::once_flag attached;
    std::call_once(attached,
                   []
                   {
                       using Brix::Common::TraceLog::LoggersModuleState;
                       // Scopes and the spdlog registry can yield the same logger; a sink added
                       // twice would record each of its lines twice.
                       std::set<spdlog::logger*> seen;
                       const auto attach = [&](const std::shared_ptr<spdlog::logger>& logger)
                       {
                           if (logger && seen.insert(logger.get()).second)
                               logger->sinks().push_back(sink);
                       };
                       for (std::int32_t scope = 0; scope < Brix::Common::TraceLog::kLoggerScopeCount;
                            ++scope)
                           attach(LoggersModuleState::GetLoggerForScope(scope));
                       spdlog::apply_all(attach);
                       attach(spdlog::default_logger());
                   });
    return sink;
}

// The generator throws on malformed text, so a mistyped constant fails the test instead of
// yielding some other uuid.
boost::uuids::uuid U(const char* text)
{
    return boost::uuids::string_generator()(text);
}

std::shared_ptr<CGroup> Group(const char* uuid, const char* parent, const char* name)
{
    auto group = std::make_shared<CGroup>(CGroup::kStaticGroup);
    group->uuid = U(uuid);
    // A null parent, as for the root group, leaves parent_uuid as the constructor set it.
    if (parent)
        group->parent_uuid = U(parent);
    group->group_name = name;
    return group;
}

std::shared_ptr<CComputer> Computer(const char* uuid, const char* parent, const char* name)
{
    auto computer = std::make_shared<CComputer>();
    computer->uuid = U(uuid);
    computer->parent_uuid = U(parent);
    computer->computer_name = name;
    return computer;
}

}  // namespace

bool CGrantedRights::IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                                      bool write)
{
    if (!retryOnceAt.empty() && object == retryOnceAt)
    {
        // Cleared before the throw, so the repeated question gets a normal answer.
        retryOnceAt.clear();
        throw Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException("retry requested by the test");
    }
    // Flags has no write member, so a write question is refused even for a granted pair. With
    // {read true, use false}, asking for read passes and asking for read and use fails.
    const auto found = m_rights.find({user, object});
    if (found == m_rights.end() || write)
        return false;
    return (!read || found->second.read) && (!use || found->second.use);
}

// A user counts as known once any pair was granted, even with both flags false.
bool CGrantedRights::HasUser(const std::string& user)
{
    for (const auto& [key, flags] : m_rights)
        if (key.first == user)
            return true;
    return false;
}

std::vector<std::string> CRecordingAuditLog::Targets() const
{
    std::vector<std::string> targets;
    for (const auto& entry : entries)
        targets.push_back(entry.target);
    return targets;
}

CPooledScratchDatabase* RecoveryStoreTest::s_db = nullptr;

void RecoveryStoreTest::SetUpTestSuite()
{
    // Precedes the pool: spdlog does not lock a logger's sink list, so sinks are best added while
    // nothing else logs.
    EveryLogLine();
    s_db = new CPooledScratchDatabase("brixrecovery");
    otl_connect connection;
    connection.rlogon(s_db->Cs().c_str(), 0);
    InstallFromTemplate(connection);
    connection.logoff();
}

void RecoveryStoreTest::TearDownTestSuite()
{
    delete s_db;
    s_db = nullptr;
}

void RecoveryStoreTest::SetUp()
{
    Exec({"DELETE FROM tbl_encryption_recovery_passwords", "DELETE FROM tbl_encryption_recovery_data"});
    // TearDown rejects any line with the secret prefix, so lines left by an earlier test would
    // fail this one.
    EveryLogLine()->Clear();
    DatabaseLog()->Clear();

    // The map reparents a computer of an unknown group to the lost and found
    // group, which this map does not hold either.
    hierarchy.hierarchyLoader =
        [](std::vector<std::shared_ptr<CGroup>>& groups, std::vector<std::shared_ptr<CComputer>>& computers)
    {
        // Assigning rather than appending makes a repeated load give the same two groups and four
        // computers.
        groups = {Group(CHierarchyMap::kRootStaticGroup, nullptr, "Root"),
                  Group(kSales, CHierarchyMap::kRootStaticGroup, "Sales")};
        computers = {Computer(kComputer1, kSales, "PC-1"), Computer(kComputer2, kSales, "PC-2"),
                     Computer(kOddName, CHierarchyMap::kRootStaticGroup, "A;B#C\\D"),
                     Computer(kOrphan, "3f1c2a6e-0d7b-4e55-9a41-0000000000ff", "Orphan")};
    };
    hierarchy.usersLoader = [](auto&) {};

    // kUnknown is granted too, so the rights table does not refuse it before the hierarchy is
    // asked.
    for (const char* computer : {kComputer1, kComputer2, kOddName, kOrphan, kUnknown})
        rights->Grant(kAdmin, computer, {true, false});
    rights->Grant(kAdmin, CEncryptionRecoveryDataManagementMapper::kAccessObject, {true, true});
    // The store receives a raw pointer to hierarchy, which is declared before it and therefore
    // destroyed after it.
    store = std::make_unique<CEncryptionRecoveryDataManagementMapper>(0, s_db->Pool(), rights, &hierarchy);
}

void RecoveryStoreTest::TearDown()
{
    for (const std::string& line : EveryLogLine()->Lines())
    {
        // The prefix catches a secret cut off at its zero byte; the loop below also covers values
        // put into the set without the prefix.
        EXPECT_EQ(line.find("SECRET-"), std::string::npos) << line;
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// The tail needs its explicit length of 3, or the string would end at the zero byte. Secret("a")
// is 7 + 1 + 3 = 11 bytes long.
std::string RecoveryStoreTest::Secret(const std::string& tag)
{
    // Bytes that no text conversion keeps as they are: a zero, a lone
    // continuation byte, 0xFF.
    std::string secret = "SECRET-" + tag + std::string("\x00\x80\xff", 3);
    secrets.insert(secret);
    return secret;
}

void RecoveryStoreTest::Exec(const std::vector<std::string>& statements)
{
    otl_connect connection;
    // The 0 keeps auto-commit off, so the statements become permanent together at the commit.
    connection.rlogon(s_db->Cs().c_str(), 0);
    for (const std::string& statement : statements)
        connection.direct_exec(statement.c_str());
    connection.commit();
    connection.logoff();
}

std::int64_t RecoveryStoreTest::Count(const std::string& table)
{
    otl_connect connection;
    connection.rlogon(s_db->Cs().c_str(), 0);
    long long count = 0;
    {
        // The inner block closes the stream before its connection logs off.
        otl_stream stream(1, ("SELECT COUNT(*) FROM " + table).c_str(), connection);
        stream >> count;
    }
    connection.logoff();
    return count;
}

void RecoveryStoreTest::SetOccurred(const std::string& table, const std::string& value)
{
    Exec({"UPDATE " + table + " SET occurred = '" + value + "'"});
}

}  // namespace Brix::Testing
