#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CSchema;
class CHierarchyMap;
class CStaffUserGroupHierarchy;
class CUserSecurityComposite;
class CTagsManagement;
class CDatabaseCollateSortHelper;

namespace DataStorage
{
class DGMemStorage;
}

namespace Accelerator
{
class CAcceleratorDatabase;
}

/// The record from which every report query mapper is made. The builder
/// fills one per CreateMappers run and passes it by reference to each report
/// mapper it makes; the mappers copy what they keep, so the record ends with
/// the run.
struct ReportMapperContext
{
    /// 0 MySQL, 1 Microsoft SQL Server.
    std::int32_t databaseType = 0;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool;
    /// The builder's symbol and report table catalogue; not owned.
    CSchema* reportSchema = nullptr;
    std::shared_ptr<CHierarchyMap> staticGroupHierarchy;
    std::shared_ptr<CStaffUserGroupHierarchy> staffUserHierarchy;
    /// Asks the published group hierarchy map first, then the staff hierarchy.
    std::shared_ptr<CUserSecurityComposite> userSecurity;
    std::shared_ptr<CTagsManagement> tagsManagement;
    std::shared_ptr<CDatabaseCollateSortHelper> collateSortHelper;
    std::shared_ptr<DataStorage::DGMemStorage> dgMemStorage;
    /// Empty when the resource collection holds no metrics resource.
    std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> metrics;
    /// Empty when the report accelerator is off.
    std::shared_ptr<Accelerator::CAcceleratorDatabase> acceleratorReportAccess;
    /// The product instance identifier of the install configuration.
    std::string productInstanceId;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
