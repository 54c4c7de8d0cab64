/*
 * Holds the shared core of the policies store: the transaction frame, the rights check, the target
 * resolver calls and the two tables keyed by relation type. An operation passes its body to
 * RunInTransaction, resolves targets into a map it owns, and then hands that map to
 * AssignPolicyToTargets within the same work.
 */
#include "database/mappers/policies/PoliciesManagementMapper.h"

#include <stdexcept>

#include "database/mappers/policies/PoliciesAccess.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/RandomGenerator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The hierarchy and the changes mapper are held as plain pointers, so both must outlive this
// object.
CPoliciesManagementMapper::CPoliciesManagementMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
    CStaticObjectChangesMapper* changesMapper)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_userSecurity(std::move(userSecurity)),
      m_hierarchy(hierarchy),
      m_changesMapper(changesMapper),
      m_random(Brix::Common::Library::Random::MakeSharedRandomGenerator())
{
}

CPoliciesManagementMapper::~CPoliciesManagementMapper() = default;

void CPoliciesManagementMapper::RunInTransaction(const std::string& name, IAuditLog* audit,
                                                 const FrameBody& body)
{
    // The work is built inside the repeated function, so each attempt gets a new one. The body
    // must therefore reset the variables it captures.
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // A work that the body does not commit rolls back here.
                                    CTransactionWork work(m_databaseType, m_pool, name, m_changesMapper,
                                                          audit);
                                    body(work);
                                });
}

void CPoliciesManagementMapper::AuthorizeUser(const std::string& user, const std::string& object, bool read,
                                              bool use, bool write) const
{
    // The qualifier is needed: inside the class the plain name finds this member and hides the
    // free function.
    Server::AuthorizeUser(*m_userSecurity, user, object, read, use, write);
}

void CPoliciesManagementMapper::ResolvePolicyTargets(const UuidMessages& targets, ResolvedTargets& resolved,
                                                     bool skipUnknown)
{
    CPolicyTargetResolver(m_userSecurity, *m_hierarchy).ResolveTargets(targets, resolved, skipUnknown);
}

// Must follow ResolvePolicyTargets, whose map it takes. It writes in the caller's work, so nothing
// lasts until the caller commits.
std::vector<std::string> CPoliciesManagementMapper::AssignPolicyToTargets(CTransactionWork& work,
                                                                          const std::string& actingUser,
                                                                          const CPolicyRecord& policy,
                                                                          const UuidMessages& targets,
                                                                          const ResolvedTargets& resolved)
{
    return CPolicyTargetResolver(m_userSecurity, *m_hierarchy)
        .AssignPolicy(work, actingUser, policy, targets, resolved);
}

// The values cannot be computed from the type: 82 has the domain ending in 453, while 83 has the
// one ending in 452. Each row gives the domain, the assigned message and the removed message, so
// 81 yields 0x100000443 for an assignment and 0x10000B051 for a removal.
CPoliciesManagementMapper::AuditResourceIds CPoliciesManagementMapper::GetResourceIdsForAuditByRelationType(
    std::int32_t relationType)
{
    switch (relationType)
    {
        case 81:
            return {0x0710000000000451, 0x100000443, 0x10000B051};
        case 82:
            return {0x0710000000000453, 0x100000445, 0x10000B052};
        case 83:
            return {0x0710000000000452, 0x100000447, 0x10000B053};
        case 84:
            return {0x071000000000057E, 0x100003054, 0x10000B057};
        case 85:
            return {0x0710000000000583, 0x100003052, 0x10000B056};
        default:
            throw std::runtime_error("GetResourceIdsForAuditByRelationType : Unsupported relation type");
    }
}

// The type selects the class, and the caller then loads the relation through the base pointer. A
// new relation type needs a case here and in GetResourceIdsForAuditByRelationType, as both throw
// on a type they do not list.
std::shared_ptr<CPolicyRelationBase> CPoliciesManagementMapper::CreatePolicyRecord(std::int32_t relationType)
{
    switch (relationType)
    {
        case 81:
            return std::make_shared<CPolicyRelationToStaticGroup>();
        case 82:
            return std::make_shared<CPolicyRelationToDynamicGroup>();
        case 83:
            return std::make_shared<CPolicyRelationToComputer>();
        case 84:
            return std::make_shared<CPolicyRelationToStaffUser>();
        case 85:
            return std::make_shared<CPolicyRelationToStaffUserGroup>();
        default:
            throw std::runtime_error("CreatePolicyRecord: Invalid policy relation type");
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
