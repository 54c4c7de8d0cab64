#pragma once

#include <google/protobuf/repeated_ptr_field.h>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CPolicyRecord;
class CUserSecurity;

/// What resolution learns about one target of a policy.
struct PolicyTargetInfo
{
    std::int32_t targetId = 0;
    std::string name;
    /// The path of the group that holds the target.
    std::string path;
    /// 83 for a computer, 81 for a static group, 82 for a dynamic group.
    std::int32_t relationType = 0;
};

/// Target uuid text (lower case, with dashes) → what it is; the first
/// resolution of a uuid wins.
using ResolvedTargets = std::map<std::string, PolicyTargetInfo>;

/// Finds out what each target of a policy is (computer, static or dynamic
/// group of the access hierarchy) and puts one policy on many targets at
/// once. Lives for one call on one thread.
class CPolicyTargetResolver
{
public:
    using UuidMessages = google::protobuf::RepeatedPtrField<Brix::Common::DataDefinition::Common::Uuid>;

    CPolicyTargetResolver(std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap& hierarchy);
    ~CPolicyTargetResolver();

    /// Adds an entry per target to `resolved`; an unknown target throws
    /// CSecurityException "Unable to access target {}" unless `skipUnknown`.
    void ResolveTargets(const UuidMessages& targets, ResolvedTargets& resolved, bool skipUnknown);
    void ResolveTargetUuids(const std::vector<boost::uuids::uuid>& targets, ResolvedTargets& resolved,
                            bool skipUnknown);
    /// Appends the policy to each target's relation (creating it when the
    /// target has none); answers the targets, as given, that received it.
    std::vector<std::string> AssignPolicy(CTransactionWork& work, const std::string& actingUser,
                                          const CPolicyRecord& policy, const UuidMessages& targets,
                                          const ResolvedTargets& resolved);
    /// Takes the policy out of every live relation that holds it: a relation
    /// that holds only this policy is marked removed.
    void RemovePolicyFromRelations(CTransactionWork& work, const std::string& actingUser,
                                   const std::string& policyUuid);

private:
    /// Adds the entry of one target unless its key is there already.
    void ResolveTarget(const boost::uuids::uuid& target, ResolvedTargets& resolved, bool skipUnknown);

    std::shared_ptr<CUserSecurity> m_userSecurity;
    CHierarchyMap& m_hierarchy;
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> m_random;
};

/// The names of the group and its ancestors from the outermost one, joined
/// with backslashes; a single backslash when the uuid names no group.
std::string GetGroupPath(CHierarchyMap& hierarchy, const boost::uuids::uuid& group);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
