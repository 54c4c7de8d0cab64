/*
 * Finds the type of a static object by reading the shared change log in a short transaction. Each
 * lookup opens a work over the pool and the change log given at construction, asks the log bound
 * to that work, and commits. The change log is held as a plain pointer, so it must outlive the
 * mapper.
 */
#include "database/mappers/staticobjects/StaticObjectMapper.h"

#include <stdexcept>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CStaticObjectMapper::CStaticObjectMapper(DatabaseType databaseType,
                                         std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                         CStaticObjectChangesMapper* changes)
    : m_databaseType(databaseType), m_pool(std::move(pool)), m_changes(changes)
{
}

std::int32_t CStaticObjectMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::StaticObjectMapper);
}

std::int32_t CStaticObjectMapper::GetStaticObjectType(const std::string&, const Uuid& objectUuid)
{
    // Declared outside the retried step so that the result outlives the work; a repeated attempt
    // builds a new work and writes the type again.
    std::int32_t type = 0;
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    CTransactionWork work(m_databaseType, m_pool, kWorkName, m_changes,
                                                          nullptr);
                                    // The last operation does not matter: a removed
                                    // object keeps its kind.
                                    std::int32_t operation = 0;
                                    // A false result means that no type was found. The throw
                                    // leaves before Commit, so the caller gets the error and not
                                    // the initial 0.
                                    if (!CDatabaseRecord::ChangesMapperOf(work).GetObjectType(
                                            work, objectUuid.uuid(), type, operation))
                                        throw std::runtime_error(kUnknownType);
                                    work.Commit();
                                });
    return type;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
