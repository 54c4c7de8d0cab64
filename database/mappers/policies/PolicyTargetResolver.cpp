#include "database/mappers/policies/PolicyTargetResolver.h"

#include "database/mappers/policies/NotBuilt.h"
#include "infrastructure/utilities/RandomGenerator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CPolicyTargetResolver::CPolicyTargetResolver(std::shared_ptr<CUserSecurity> userSecurity,
                                             CHierarchyMap& hierarchy)
    : m_userSecurity(std::move(userSecurity)),
      m_hierarchy(hierarchy),
      m_random(Brix::Common::Library::Random::MakeSharedRandomGenerator())
{
}

CPolicyTargetResolver::~CPolicyTargetResolver() = default;

void CPolicyTargetResolver::ResolveTargets(const UuidMessages&, ResolvedTargets&, bool)
{
    ThrowNotBuilt("CPolicyTargetResolver::ResolveTargets");
}

void CPolicyTargetResolver::ResolveTargetUuids(const std::vector<boost::uuids::uuid>&, ResolvedTargets&, bool)
{
    ThrowNotBuilt("CPolicyTargetResolver::ResolveTargetUuids");
}

std::vector<std::string> CPolicyTargetResolver::AssignPolicy(CTransactionWork&, const std::string&,
                                                             const CPolicyRecord&, const UuidMessages&,
                                                             const ResolvedTargets&)
{
    ThrowNotBuilt("CPolicyTargetResolver::AssignPolicy");
}

std::string GetGroupPath(CHierarchyMap&, const boost::uuids::uuid&)
{
    ThrowNotBuilt("GetGroupPath");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
