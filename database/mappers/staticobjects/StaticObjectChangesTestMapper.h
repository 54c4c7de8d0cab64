#pragma once

#include <functional>
#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticobjects/interfaces/StaticObjectChangesTestMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The change-log test mapper (mapper type 328). It works through a change
/// log of its own that has no listeners, so that nothing it writes reaches
/// the stores that follow the shared one.
class CStaticObjectChangesTestMapper : public Brix::Common::Database::IStaticObjectChangesTestMapper
{
public:
    /// The names of the transaction works.
    static constexpr const char* kGenerateWorkName = "CStaticObjectChangesTestMapper::GenerateUuids";
    static constexpr const char* kWorkName = "CStaticObjectsChangesTestMapper";
    static constexpr const char* kChangeHashWorkName =
        "CStaticObjectsChangesTestMapper::CalculateObjectChangeHash";

    CStaticObjectChangesTestMapper(DatabaseType databaseType,
                                   std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);
    ~CStaticObjectChangesTestMapper() override;

    std::int32_t GetMapperType() override;
    std::vector<GeneratedObjectId> GenerateUuids(std::uint64_t count) override;
    void RegisterObjectChanges(std::vector<ObjectRecord>& records) override;
    std::vector<ObjectRecord> GetObjectRecordsByUuids(const Uuids& uuids) override;
    void LoadObjectGuardsAndVersions(std::vector<ObjectRecord>& records) override;
    void SetUserUuid(const std::string& userUuid) override;
    void DeleteObjects(const Uuids& uuids) override;
    std::vector<ObjectChangeEvent> GetObjectChangeEventsByUuids(CTransactionWork& work,
                                                                const Uuids& uuids) override;
    void CalculateObjectChangeHash(const boost::uuids::uuid& objectUuid, std::int64_t transactionId,
                                   std::int64_t issuerTransactionId, std::int64_t createdTransactionId,
                                   const boost::posix_time::ptime& transactionTimestamp,
                                   const boost::posix_time::ptime& createdTimestamp,
                                   const boost::uuids::uuid& userUuid, const boost::uuids::uuid& issuerUuid,
                                   std::int32_t objectType, std::int32_t objectVersion) override;

    /// The private change log, for callers that open works of their own
    /// for GetObjectChangeEventsByUuids.
    CStaticObjectChangesMapper& GetChangesMapper() { return *m_changes; }

    /// The statements for the engine: the joined query of the change rows
    /// over the temporary table UuidTemporary, the delete of one object's
    /// row from a change-log table, and the delete and insert that replace
    /// an object's change rows. Other engines fail with the operation's text.
    static std::string GetChangeEventsStatement(DatabaseType databaseType);
    static std::string GetDeleteObjectStatement(DatabaseType databaseType, const std::string& table);
    static std::string GetDeleteChangeRowsStatement(DatabaseType databaseType);
    static std::string GetInsertChangeRowStatement(DatabaseType databaseType);

private:
    /// Runs the step in a new work of the given name, commits it, and repeats
    /// both after a deadlock or a retry request.
    void RunFrame(const char* workName, const std::function<void(CTransactionWork&)>& step);

    std::unique_ptr<CStaticObjectChangesMapper> m_changes;
    std::string m_userUuid;
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
