/*
 * Hands out the builder's mappers by number and shares ownership of the pool, the builder and the
 * transaction manager for as long as the resource lives.
 */
#include "database/module/DatabaseResource.h"

#include "database/mappers/builder/DBBuilder.h"

namespace Brix::Database::Database
{

CDatabaseResource::CDatabaseResource(
    std::shared_ptr<Common::IConnectionPool> pool, std::shared_ptr<Common::IDBBuilder> builder,
    std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager)
    : m_pool(std::move(pool)),
      m_builder(std::move(builder)),
      m_transactionManager(std::move(transactionManager))
{
}

std::shared_ptr<Brix::Common::Database::IMapper> CDatabaseResource::GetMapper(std::int32_t mapperType)
{
    // The cast checks no range; a number without an enumerator reaches the builder as it is.
    return m_builder->GetMapper(static_cast<Brix::Common::Database::MapperType>(mapperType));
}

std::shared_ptr<Brix::Common::Database::IMapper> CDatabaseResource::CloneMapper(std::int32_t mapperType)
{
    return m_builder->CloneMapper(static_cast<Brix::Common::Database::MapperType>(mapperType));
}

}  // namespace Brix::Database::Database
