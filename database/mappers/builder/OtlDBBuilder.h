#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/builder/DBBuilder.h"
#include "database/mappers/builder/ReportMapperContext.h"
#include "database/odbc/ModuleFeatureToggling.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
class CMemoryTableImprintManager;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{
class TableChangesStatus;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

class COtlDBBuilder;

/// What a mapper factory may use while the builder creates the mappers.
struct MapperBuildContext
{
    COtlDBBuilder& builder;
    DatabaseType databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager;
    std::shared_ptr<Brix::Common::Library::Service::CResourceCollection> resources;
    /// The record from which the report query mappers of the run are made.
    Server::ReportMapperContext reportContext;
    /// The run's one set of feature toggles, shared by the log ETL mappers.
    std::shared_ptr<Server::CModuleFeatureToggling> featureToggling;
    /// The run's memory-table imprints and table-change status, shared by
    /// the log ETL mappers.
    std::shared_ptr<Server::ETL::CMemoryTableImprintManager> imprintManager;
    std::shared_ptr<Server::TableChanges::TableChangesStatus> tableChangesStatus;
};

/// Makes one mapper (or nothing, answering an empty pointer).
using MapperFactory = std::function<std::shared_ptr<Brix::Common::Database::IMapper>(MapperBuildContext&)>;

/// One entry of the mapper set: a name for the error texts, the factory, and
/// whether the mapper follows static-object changes (it is then subscribed
/// to the static-object changes mapper when it is filed).
struct MapperFactoryEntry
{
    const char* name;
    MapperFactory factory;
    bool listener = false;
};

/// The ODBC builder base of both engine builders: the connection creator,
/// the mapper map, and the creation of every mapper from the mapper set, an
/// ordered list of factories that each data family extends by its own entry.
class COtlDBBuilder : public Brix::Database::Common::IDBBuilder
{
public:
    explicit COtlDBBuilder(std::vector<MapperFactoryEntry> mapperSet);
    ~COtlDBBuilder() override;

    void Initialize(const std::shared_ptr<Brix::Database::Common::BuildInfo>& buildInfo) override;
    std::shared_ptr<Brix::Database::Common::IConnectionCreator> GetConnectionCreator() override;
    std::shared_ptr<Brix::Common::Database::IMapper> GetMapper(
        Brix::Common::Database::MapperType type) override;
    std::shared_ptr<Brix::Common::Database::IMapper> CloneMapper(
        Brix::Common::Database::MapperType type) override;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> CreateMappers(
        const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
        const std::shared_ptr<Brix::Common::Library::Service::CResourceCollection>& resources) override;
    std::shared_ptr<Brix::Common::Database::IDBSetupper> GetDBSetupper() override;

    /// Files the mapper under its type unless one is filed there already;
    /// answers whether it was filed. A listener is subscribed to the
    /// static-object changes mapper also when its type was filed before;
    /// a listener that is no IStaticObjectChangeListener throws.
    bool FileMapper(const std::shared_ptr<Brix::Common::Database::IMapper>& mapper, bool listener = false);
    /// Makes a report query mapper of class T from the record and files it.
    template <class T>
    void RegisterMapper(const Server::ReportMapperContext& context)
    {
        FileMapper(std::make_shared<T>(context));
    }
    /// The builder's static-object changes mapper; it is not filed.
    const std::shared_ptr<Server::CStaticObjectChangesMapper>& GetStaticObjectChangesMapper() const
    {
        return m_staticObjectChangesMapper;
    }
    /// The filed mapper of a type, or empty.
    std::shared_ptr<Brix::Common::Database::IMapper> FindMapper(
        Brix::Common::Database::MapperType type) const;
    /// The types filed so far, ascending.
    std::vector<std::int32_t> GetFiledTypes() const;

private:
    std::vector<MapperFactoryEntry> m_mapperSet;
    std::shared_ptr<Server::CStaticObjectChangesMapper> m_staticObjectChangesMapper;
    /// The access hierarchy of groups and computers, and the map over it
    /// that the mappers share; declared before the mappers, which may keep
    /// the second, so that the first outlives them.
    std::shared_ptr<Server::CHierarchyMap> m_hierarchy;
    std::shared_ptr<Server::CHierarchyMap> m_accessHierarchy;
    /// The staff user group hierarchy, and the access decisions of both trees.
    std::shared_ptr<Server::CStaffUserGroupHierarchy> m_staffHierarchy;
    std::shared_ptr<Server::CUserSecurityComposite> m_userSecurity;
    /// The in-memory dynamic-group storage, made with the hierarchy.
    std::shared_ptr<Server::DataStorage::DGMemStorage> m_dgMemStorage;
    std::shared_ptr<Brix::Database::Common::IConnectionCreator> m_connectionCreator;
    std::map<std::int32_t, std::shared_ptr<Brix::Common::Database::IMapper>> m_mappers;
    std::shared_ptr<Brix::Common::Database::IDBSetupper> m_dbSetupper;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
