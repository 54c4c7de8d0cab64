#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/groups/GroupevalManagementMapper.h"
#include "database/hierarchy/UniqueModifier.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;

/// The store of dynamic groups and their templates (mapper type 11). A
/// dynamic group is a node of the access hierarchy bound to one template;
/// every write runs in one exclusive modification of the hierarchy and one
/// transaction work with the modification's access list builder attached,
/// under the retry helper. The hierarchy's table of current templates is kept
/// in step with the template rows inside the same modification.
class CGroupevalManagementMapper : public Brix::Common::Database::IGroupevalManagementMapper
{
public:
    using AccessModifier = CHierarchyMap::CUniqueModifier;
    using Groups = std::vector<std::shared_ptr<CGroup>>;
    using Computers = std::vector<std::shared_ptr<CComputer>>;

    static constexpr std::int32_t kMapperType = 11;
    static constexpr const char* kWorkName = "CGroupevalManagementMapper";
    /// Stands for the template object type as a whole.
    static constexpr const char* kTemplateAccessType = "00000000-0000-0000-7004-000000000019";

    // Audit record labels.
    static constexpr std::uint64_t kDynamicGroupDomain = 0x0710000000000453;
    static constexpr std::uint64_t kTemplateDomain = 0x0710000000000454;
    static constexpr std::uint64_t kModifyAction = 0x0710000000000449;

    // Localized refusal codes.
    static constexpr std::uint64_t kGroupNotFound = 0x400000005;
    static constexpr std::uint64_t kTemplateNotFound = 0x400000006;
    static constexpr std::uint64_t kTemplateInUse = 0x300000007;

    /// The filter symbol that names computers by uuid.
    static constexpr std::int32_t kComputerUuidSymbol = 2005;

    CGroupevalManagementMapper(DatabaseType databaseType,
                               std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                               CHierarchyMap* hierarchy, CStaticObjectChangesMapper* changesMapper,
                               std::shared_ptr<CHierarchyMap> sharedHierarchy);
    CGroupevalManagementMapper(const CGroupevalManagementMapper&) = delete;
    CGroupevalManagementMapper& operator=(const CGroupevalManagementMapper&) = delete;
    ~CGroupevalManagementMapper() override;

    std::int32_t GetMapperType() override { return kMapperType; }

    // ---- Dynamic groups ----

    void CreateDynamicGroup(IAuditLog* audit, const std::string& user, const StaticObjectData& data,
                            const Uuid& parent, const Uuid& groupTemplate,
                            StaticObjectIdentification& identification) override;
    void GetDynamicGroup(const std::string& user, const Uuid& group,
                         StaticObjectIdentification& identification, StaticObjectData& data,
                         Uuid& groupTemplate, StaticGroupRelations& relations) override;
    void ModifyDynamicGroup(IAuditLog* audit, const std::string& user,
                            const StaticObjectIdentification& identification, std::int32_t order,
                            const StaticObjectData& data, const Uuid& groupTemplate,
                            StaticObjectIdentification& stored) override;
    void MoveDynamicGroup(IAuditLog* audit, const std::string& user,
                          const StaticObjectIdentification& identification, const Uuid& newParent,
                          StaticObjectIdentification& stored) override;
    void RemoveDynamicGroup(IAuditLog* audit, const std::string& user,
                            const StaticObjectIdentification& identification) override;

    // ---- Templates ----

    void CreateDynamicGroupTemplate(IAuditLog* audit, const std::string& user, const StaticObjectData& data,
                                    const CompositeFilter& filter, const TimeFilter& timeFilter,
                                    StaticObjectIdentification& identification) override;
    void ModifyDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                    const StaticObjectIdentification& identification,
                                    const StaticObjectData& data, const CompositeFilter& filter,
                                    const TimeFilter& timeFilter,
                                    StaticObjectIdentification& stored) override;
    void RemoveDynamicGroupTemplate(IAuditLog* audit, const std::string& user,
                                    const StaticObjectIdentification& identification) override;
    void GetDynamicGroupTemplate(const std::string& user, const Uuid& groupTemplate,
                                 StaticObjectIdentification& identification, StaticObjectData& data,
                                 CompositeFilter& filter, TimeFilter& timeFilter,
                                 References& references) override;
    void ExportDynamicGroupTemplates(const std::string& user, ExportType type,
                                     const std::vector<Uuid>& templates, std::string& text,
                                     ExportMetadata& metadata) override;
    void ImportDynamicGroupTemplates(IAuditLog* audit, const std::string& user,
                                     const std::string& text) override;
    void GetDynamicGroupTemplateHistory(const std::string& user, const std::string& groupTemplate,
                                        DynamicGroupTemplateChanges& changes) override;

    // ---- Helpers of the operations ----

    /// Appends the (uuid, current name) pairs of the computers that the
    /// filter's symbol-2005 filters name; a filter with nested composite
    /// filters contributes only what they name.
    void CollectComputerReferences(const CompositeFilter& filter, References& references);
    /// The uuid texts of the live dynamic groups bound to the template.
    static std::vector<std::string> GetDynamicGroupUuidsByTemplate(CTransactionWork& work,
                                                                   const std::string& groupTemplate);
    /// The uuid texts of every template.
    static std::vector<std::string> GetAllDynamicGroupTemplates(CTransactionWork& work);

    /// What one attempt of an operation holds while its body runs; no
    /// modifier for a read.
    struct FrameContext
    {
        CTransactionWork& work;
        AccessModifier* modifier;
    };
    using FrameBody = std::function<void(FrameContext&)>;
    /// Runs `body` under the retry helper in a work of its own, with the
    /// modifier named `operation` attached when one is given.
    void RunFrame(IAuditLog* audit, const char* operation, const FrameBody& body);

private:
    /// Stores one new template and puts it into the hierarchy's table.
    void StoreNewTemplate(FrameContext& frame, const StaticObjectData& data, const CompositeFilter& filter,
                          const TimeFilter& timeFilter, const References& references, const std::string& user,
                          StaticObjectIdentification* identification, IAuditLog* audit);

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    CHierarchyMap* m_hierarchy;
    CStaticObjectChangesMapper* m_changesMapper;
    std::shared_ptr<CHierarchyMap> m_sharedHierarchy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
