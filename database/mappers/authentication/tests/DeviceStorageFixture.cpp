/*
 * Provides the surroundings in which the device storage tests run: a scratch database with a
 * device tree, a connection pool and a hierarchy that are built once for a suite, and reset
 * tables, an empty log and a new storage for each test. The static helpers reach the database
 * through s_world, so they work only between SetUpTestSuite and TearDownTestSuite. Tests act
 * through the storage, then read the result back through it or with SQL on a separate connection.
 * The pooled connections share a counter with which a test can make their next uses fail as
 * deadlocks.
 */
#include "database/mappers/authentication/tests/DeviceStorageFixture.h"

#include "database/connection/OtlConnectionResource.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/authentication/CredentialMapper.h"
#include "database/mappers/authentication/DeviceFingerprintHashMapper.h"
#include "database/mappers/authentication/DeviceFingerprintSaltMapper.h"
#include "database/mappers/authentication/DeviceMapper.h"
#include "database/mappers/authentication/HardwareMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "security/common/BlacklistStorage.h"
#include "security/common/FingerprintComparer.h"

namespace Brix::Testing::Devices
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
namespace Authentication = Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;

/// A pooled connection whose next uses fail with the deadlock error while
/// the shared count is above zero, each failure taking one from it. The
/// pool's reset of a connection handed back after such a failure passes, so
/// that every failed use stands for one failed transaction.
class CDeadlockingConnection : public Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource
{
public:
    explicit CDeadlockingConnection(std::shared_ptr<std::atomic<int>> pending) : m_pending(std::move(pending))
    {
    }

    std::shared_ptr<Brix::Database::Common::CConnectionResource> CreateNew() override
    {
        // Passes on the same counter and not a copy, so one count covers the whole pool. The
        // m_failed flag starts out false and belongs to the single connection.
        return std::make_shared<CDeadlockingConnection>(m_pending);
    }

    std::shared_ptr<otl_connect> GetOtlConnect() override
    {
        // The call right after a failure is taken to be the pool's reset and goes through. With a
        // count of 2 on one connection, a use fails, the reset passes, the next use fails, its
        // reset passes, and then uses work again.
        if (m_failed)
        {
            m_failed = false;
            return COtlConnectionResource::GetOtlConnect();
        }
        int left = m_pending->load();
        // A failed exchange loads the current count into left, so the loop tries again with a
        // fresh value and ends at zero. Two threads cannot take the same failure, and the count
        // does not go below zero.
        while (left > 0 && !m_pending->compare_exchange_weak(left, left - 1))
        {
        }
        // After a successful exchange left still holds the count before the decrement: with 1
        // pending it is 1 while the counter is already 0. Above zero therefore means that this
        // call took a failure.
        if (left > 0)
        {
            m_failed = true;
            // 1213 is MySQL's error number for a deadlock and 40001 its SQLSTATE.
            throw otl_exception("Deadlock found when trying to get lock; try restarting transaction", 1213,
                                "40001");
        }
        return COtlConnectionResource::GetOtlConnect();
    }

private:
    std::shared_ptr<std::atomic<int>> m_pending;
    bool m_failed = false;
};

PoolOptions Options(const std::shared_ptr<std::atomic<int>>& deadlocks)
{
    PoolOptions options;
    options.minimum = 2;
    options.maximum = 4;
    options.step = 1;
    // The prototype carries the counter, and its CreateNew hands it to the connections made from
    // it.
    options.prototype = std::make_shared<CDeadlockingConnection>(deadlocks);
    return options;
}

}  // namespace

// The order of the members matters, since they are constructed as declared: the database needs the
// counter, both maps need the logger, and the hierarchy needs the working copy. Destruction runs
// the other way, so the hierarchy goes before the database whose pool its loaders were given.
struct DeviceStorageTest::CWorld
{
    CWorld()
        : deadlocks(std::make_shared<std::atomic<int>>(0)),
          database("brixdevices", Options(deadlocks)),
          hierarchyLogger(std::make_shared<spdlog::logger>("Hierarchy", DatabaseLog())),
          workingCopy(std::make_shared<CHierarchyMap>(nullptr, hierarchyLogger)),
          hierarchy(std::make_shared<CHierarchyMap>(workingCopy, hierarchyLogger))
    {
        otl_connect connection;
        connection.rlogon(database.Cs().c_str(), 0);
        // The tables and the tree have to exist before the hierarchy gets its loaders and users,
        // which work on this database through the pool.
        InstallFromTemplate(connection);
        WriteDeviceTree(connection);
        connection.logoff();
        InstallLoaders(*hierarchy, database.Pool(), DatabaseType::MySQL);
        InitializeAcl(*hierarchy, database.Pool(), DatabaseType::MySQL);
        AddAclUsers(*hierarchy, database.Pool(), DatabaseType::MySQL, {kWriter, kReader});
    }

    std::shared_ptr<std::atomic<int>> deadlocks;
    CPooledScratchDatabase database;
    std::shared_ptr<spdlog::logger> hierarchyLogger;
    std::shared_ptr<CHierarchyMap> workingCopy;
    std::shared_ptr<CHierarchyMap> hierarchy;
};

std::unique_ptr<DeviceStorageTest::CWorld> DeviceStorageTest::s_world;

// Compares whole lines including the level, such as "debug: " followed by the text. The lock is
// the one that spdlog's sink holds while it writes a line.
std::size_t CLogLines::Count(const std::string& line)
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(m_lines.begin(), m_lines.end(), line));
}

void CLogLines::Clear()
{
    std::lock_guard lock(mutex_);
    m_lines.clear();
}

void CLogLines::sink_it_(const spdlog::details::log_msg& message)
{
    // Runs with the sink's mutex already held, so it must not lock it again. The payload is a view
    // without a guaranteed terminator, which is why its size is passed along.
    m_lines.push_back(std::string(spdlog::level::to_string_view(message.level).data()) + ": " +
                      std::string(message.payload.data(), message.payload.size()));
}

void DeviceStorageTest::SetUpTestSuite()
{
    s_world = std::make_unique<CWorld>();
}

void DeviceStorageTest::TearDownTestSuite()
{
    s_world.reset();
}

void DeviceStorageTest::SetUp()
{
    s_world->deadlocks->store(0);
    // Counts the waits between transaction retries instead of spending them, so a test can tell
    // how often a transaction was repeated.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([this] { ++waits; });
    logger = std::make_shared<spdlog::logger>("authentication-test", lines);
    logger->set_level(spdlog::level::trace);
    // The tickets mapper and the logger must exist before ResetTables, because MakeStorage hands
    // both to the storage.
    tickets = std::make_shared<CCloningValidationMapper>(DatabaseType::MySQL, Pool(), kServer);
    ResetTables();
}

// Also called in the middle of a test to start over. It replaces the storage as well, so whoever
// holds the earlier pointer, such as a registered listener, keeps working with the old object.
void DeviceStorageTest::ResetTables()
{
    ResetAuthenticationTables(s_world->database.Cs());
    lines->Clear();
    storage = MakeStorage();
}

void DeviceStorageTest::TearDown()
{
    s_world->deadlocks->store(0);
    // The hook set in SetUp captures this test object. Left in place, it would be called through a
    // dangling pointer at the next retry.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
}

std::shared_ptr<CDeviceStorage> DeviceStorageTest::MakeStorage(CCandidateCacheSettings settings)
{
    const auto pool = Pool();
    // The comparer and the storage get the same blacklist object, so both look at the same
    // entries. Each call makes a new one, which means that two storages in one test share the
    // tables but not the blacklist.
    auto blacklist = std::make_shared<Brix::Authentication::Common::CBlacklistStorage>();
    return std::make_shared<CDeviceStorage>(
        DatabaseType::MySQL, pool, Hierarchy(),
        std::make_shared<Authentication::CHardwareMapper>(DatabaseType::MySQL, pool, logger),
        std::make_shared<Authentication::CDeviceFingerprintHashMapper>(DatabaseType::MySQL, pool),
        std::make_shared<Authentication::CDeviceFingerprintSaltMapper>(DatabaseType::MySQL, pool),
        std::make_shared<Authentication::CDeviceMapper>(DatabaseType::MySQL, pool, logger), tickets,
        std::make_shared<Authentication::CCredentialMapper>(DatabaseType::MySQL, pool),
        std::make_shared<Brix::Authentication::Common::CFingerprintComparer>(blacklist), blacklist, logger,
        settings);
}

void DeviceStorageTest::Execute(const std::string& sql)
{
    ExecuteOn(s_world->database.Cs(), sql);
}

std::string DeviceStorageTest::Rows(const std::string& sql)
{
    // Opens a connection outside the pool, so a read does not use up an injected deadlock.
    otl_connect connection;
    connection.rlogon(s_world->database.Cs().c_str(), 0);
    return RowsText(ResultRows(connection, sql));
}

Authentication::CStoredCredential DeviceStorageTest::Credential(const std::string& device)
{
    return DeviceCredential(device);
}

// Returns the hardware that AddDevice filled in, since its uuid is what tests mostly need. The
// device entity is dropped; use Device to read the stored one.
Hardware DeviceStorageTest::Enrol(const std::string& computer, const DeviceFingerprint& fingerprint,
                                  const std::string& ticket)
{
    DeviceEntity device;
    device.mutable_uuid()->set_uuid(computer);
    Hardware hardware;
    storage->AddDevice(device, hardware, fingerprint, ticket, Credential(computer));
    return hardware;
}

DeviceEntity DeviceStorageTest::Device(const std::string& uuid)
{
    DeviceEntity device;
    // A missing device marks the test as failed but does not stop it, so the caller goes on with
    // whatever the lookup left in the entity.
    EXPECT_TRUE(storage->GetDevice(uuid, device)) << uuid;
    return device;
}

Hardware DeviceStorageTest::StoredHardware(const std::string& uuid)
{
    Hardware hardware;
    EXPECT_TRUE(storage->GetHardware(uuid, hardware)) << uuid;
    return hardware;
}

std::string DeviceStorageTest::ComputerRow(const std::string& computer)
{
    // A computer without hardware shows '-' in the third place. The status is decimal text, so
    // expected values must not be written in hex.
    return Rows(
        "SELECT computer_is_master, computer_has_cloning_tickets, IFNULL(HEX(hardware_uuid), '-'), "
        "CAST(hardware_status AS CHAR) FROM tbl_computers_aggr WHERE computer_uuid = " +
        UuidLiteral(computer));
}

// Writes through the mapper in one transaction, past the storage object. If an insert throws, the
// commit is skipped. The resulting uuids are not returned, so an entity whose uuid matters must
// bring its own.
void DeviceStorageTest::StoreHardware(const std::vector<Hardware>& hardware)
{
    Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(Pool(), "test");
    Authentication::CHardwareMapper mapper(DatabaseType::MySQL, Pool(), logger);
    for (const Hardware& stored : hardware)
    {
        std::string uuid;
        mapper.Insert(stored, uuid, transaction.GetConnection());
    }
    transaction.Commit();
}

// Sets the count and does not add to it: 2 followed by 1 leaves 1. Helpers that use the pool, such
// as StoreHardware, draw on the same count, so prepare the data before calling this.
void DeviceStorageTest::InjectDeadlocks(int count)
{
    s_world->deadlocks->store(count);
}

const std::shared_ptr<Brix::Database::Database::CConnectionPool>& DeviceStorageTest::Pool()
{
    return s_world->database.Pool();
}

const std::shared_ptr<CHierarchyMap>& DeviceStorageTest::Hierarchy()
{
    return s_world->hierarchy;
}

}  // namespace Brix::Testing::Devices
