#pragma once

#include <memory>

#include "database/interfaces/DatabaseResource.h"

namespace Brix::Database::Common
{
class IConnectionPool;
class IDBBuilder;
}  // namespace Brix::Database::Common

namespace Brix::Database::Database
{

/// What the database module puts into the resource collection: the builder's
/// mappers and the transaction manager; keeps the pool alive with it.
class CDatabaseResource : public Brix::Common::Kernel::IDatabaseResource
{
public:
    CDatabaseResource(std::shared_ptr<Common::IConnectionPool> pool,
                      std::shared_ptr<Common::IDBBuilder> builder,
                      std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager);

    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Database;
    }
    std::shared_ptr<Brix::Common::Database::IMapper> GetMapper(std::int32_t mapperType) override;
    std::shared_ptr<Brix::Common::Database::IMapper> CloneMapper(std::int32_t mapperType) override;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> GetTransactionManager() override
    {
        return m_transactionManager;
    }

private:
    std::shared_ptr<Common::IConnectionPool> m_pool;
    std::shared_ptr<Common::IDBBuilder> m_builder;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> m_transactionManager;
};

}  // namespace Brix::Database::Database
