#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/interfaces/StaticObjectMapper.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CStaticObjectChangesMapper;

/// The static object type lookup (mapper type 15) over the server's shared
/// change log, which it neither owns nor changes. No state besides its
/// construction arguments, no lock: concurrent calls each take their own
/// connection.
class CStaticObjectMapper : public Brix::Common::Database::IStaticObjectMapper
{
public:
    static constexpr const char* kWorkName = "CStaticObjectMapper::GetStaticObjectType";
    static constexpr const char* kUnknownType =
        "CStaticObjectMapper: GetStaticObjectType: Type of the static object is unknown.";

    CStaticObjectMapper(DatabaseType databaseType,
                        std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                        CStaticObjectChangesMapper* changes);

    std::int32_t GetMapperType() override;
    std::int32_t GetStaticObjectType(const std::string& user, const Uuid& objectUuid) override;

    CStaticObjectChangesMapper* GetChangesMapper() const { return m_changes; }

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    CStaticObjectChangesMapper* m_changes;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
