#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/mappers/StaticObjectChangeListener.h"

class otl_connect;
class otl_nocommit_stream;

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
class CTransactionWork;
}  // namespace Brix::Database::Common::DAL::OdbcOtl

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CStaticObjectChangesMapper;

/// Throws the clients mapper's runtime error "Unknown database type N".
[[noreturn]] void ThrowUnknownDatabaseType(DatabaseType type);

/// The mapper of the clients aggregate table tbl_computers_aggr, one row per
/// computer with values that reports read without joining the log tables.
/// It follows computer and client-task changes inside the changing
/// transaction (RegisterChange, OnObjectsChanged), recomputes the columns
/// of the log types of a processed batch (Update) and rebuilds every row
/// (UpdateAll). It keeps no state between calls and takes no lock: every
/// call runs on the caller's thread, each step of a run in a transaction of
/// its own under the transaction retry rule.
class CETLClientsMapper : public Brix::Common::Database::IETLClientsMapper, public IStaticObjectChangeListener
{
public:
    using ComputerIds = std::vector<std::int32_t>;

    /// `changesMapper` is not owned and outlives the mapper. Touches no database.
    CETLClientsMapper(DatabaseType databaseType,
                      std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                      CStaticObjectChangesMapper* changesMapper);
    ~CETLClientsMapper() override;

    std::int32_t GetMapperType() override;
    bool Update(const Brix::Common::Database::LogTypeComputerIds& computerIds) override;
    bool UpdateAll() override;
    void SetTranslator(const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator) override;

    /// Computers (type 11) created, modified, deleted or removed for good,
    /// and client tasks (type 50) created, deleted or removed for good, on
    /// the work's connection; nothing is committed here. A created computer
    /// must come with a CComputer record.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;
    /// The batch form: a batch of modified computers only (the empty batch
    /// included) refreshes their group and mute columns in one statement;
    /// any other batch goes to RegisterChange change by change.
    void OnObjectsChanged(CTransactionWork& work, const std::string& userUuid,
                          const std::vector<StaticObjectChange>& changes);
    void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                         const std::vector<StaticObjectChange>& changes) override;

    // The routines of the runs. Each works on the given transaction and
    // commits nothing; an empty identifier list stands for every computer.

    /// Adds the missing rows and refreshes group and mute of every row when
    /// the row counts of the two tables differ.
    void UpdateComputers(CTransactionWork& work);
    void UpdateComputer(std::int32_t computerId, CTransactionWork& work);
    /// Copies the remote host texts from their dimension table until one
    /// row holds one; opens and commits a transaction of its own.
    void UpdateRemoteHostFromDimension();
    /// Logs its failures and returns normally.
    void UpdatedHwDetectionDetails(CTransaction& transaction);
    void updatedPOCNT(CTransaction& transaction);
    void UpdateGroupAndMute(CTransactionWork& work, const ComputerIds& computerIds);
    void UpdateDeviceOrigin(CTransaction& transaction, const ComputerIds& computerIds);
    void UpdateCountOfFunctionalityProblemsDetails(CTransaction& transaction, const ComputerIds& computerIds);
    /// With `allComputers` the list is ignored; without it only the listed
    /// computers change, none for an empty list.
    void updatedFT(CTransaction& transaction, const ComputerIds& computerIds, bool allComputers);
    void updatedWFPD(CTransaction& transaction, const ComputerIds& computerIds);
    void updatedPOMRELU(CTransaction& transaction, const ComputerIds& computerIds);
    void updatedFCS(CTransaction& transaction, const ComputerIds& computerIds);

private:
    /// Runs `step` in a transaction named `name` and commits it, under the
    /// transaction retry rule.
    void RunStep(const std::string& name, const std::function<void(CTransaction&)>& step);
    void RegisterRemovedObject(CTransactionWork& work, std::int32_t objectId, std::int32_t objectType);
    void UnregisterRemovedObject(CTransactionWork& work, std::int32_t objectId, std::int32_t objectType);
    /// Executes one statement with bound parameters on the work's connection.
    void ExecuteBound(CTransactionWork& work, const std::string& sql,
                      const std::function<void(otl_nocommit_stream&)>& bind);
    /// The text of the mapper's database type; throws "Unknown database
    /// type N" for a type other than MySQL and Microsoft SQL Server.
    const char* ByDatabaseType(const char* mssql, const char* mysql) const;

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<spdlog::logger> m_logger;
    CStaticObjectChangesMapper* m_changesMapper;
    std::shared_ptr<Brix::Common::Kernel::ITranslator> m_translator;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
