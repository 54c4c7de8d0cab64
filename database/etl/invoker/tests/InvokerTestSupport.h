#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/invoker/ETLInvoker.h"
#include "database/pool/tests/DatabaseTestSupport.h"

namespace Brix::Testing
{
class CSharedInstalledDatabase;
struct TestPool;
}  // namespace Brix::Testing

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// An invoker whose server is the object 7 with a fixed uuid; counts how
/// often the identity is resolved.
class CTestInvoker final : public CETLInvoker
{
public:
    CTestInvoker(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                 std::shared_ptr<Brix::Common::Kernel::ITranslator> translator,
                 bool recoveringFromBackup = false,
                 std::shared_ptr<TableChanges::TableChangesStatus> tableChanges = nullptr,
                 std::shared_ptr<ETL::CMemoryTableImprintManager> imprints = nullptr);

    void GetServerUuid(ServerIdentity& identity) override;

    int serverLookups = 0;
};

/// The four parallel lists that Run takes, filled log by log.
struct Batch
{
    void Add(const CETLInternalLogItem& item);
    bool RunOn(CETLInvoker& invoker);

    std::vector<std::shared_ptr<Brix::Common::Logs::IMetadata>> metadatas;
    std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>> datas;
    std::vector<IdLookups> idLookups;
    std::vector<std::int32_t> sourceIds;
};

/// The program's installed test database, used by one test process at a
/// time and emptied of what the tests write before every test; the ETL trace lines captured; the transaction
/// retry wait replaced by a counter and an optional action.
class InvokerDatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CTestInvoker> Invoker(
        bool recoveringFromBackup = false,
        std::shared_ptr<TableChanges::TableChangesStatus> tableChanges = nullptr,
        std::shared_ptr<ETL::CMemoryTableImprintManager> imprints = nullptr);
    std::shared_ptr<Brix::Database::Common::IConnectionPool> Pool() const;
    void Execute(const std::string& sql) const;
    std::string Query(const std::string& sql) const;
    static void ExecuteOn(CTransaction& transaction, const std::string& sql);
    void UpsertCounterOn(CTransaction& transaction, const std::string& value) const;
    Brix::Testing::CCaptureSink& Log() { return *m_log; }
    int RetryWaits() const { return m_waits; }
    /// Runs the action at every retry wait (after the count went up).
    void OnRetryWait(std::function<void()> action) { m_onWait = std::move(action); }

private:
    static std::unique_ptr<Brix::Testing::CSharedInstalledDatabase> s_database;
    static std::unique_ptr<Brix::Testing::TestPool> s_pool;
    std::shared_ptr<Brix::Testing::CCaptureSink> m_log;
    int m_waits = 0;
    std::function<void()> m_onWait;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
