#pragma once
// The exclusions store over the policies store's fixture, with the built-in
// administrator seeded, and a planner that builds changes of exclusions the
// way the policies module does: carriers looked up by target hash, stored
// ones entered as updated, a new one when none is stored.

#include <boost/uuid/uuid.hpp>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/policies/ExclusionsManagementMapper.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"

namespace Brix::Testing
{

class CExclusionsMapperTest : public CPoliciesMapperTest
{
protected:
    using Exclusions = Brix::Database::Common::DAL::OdbcOtl::Server::ExclusionsManagementMapper;
    using Plan = Exclusions::PlannedChanges;
    using Carrier = Plan::Policy;
    using ExclusionData = Brix::Common::Policies::PolicyTransportedExclusionData;
    using Identification = Brix::Common::Policies::StaticObjectIdentification;
    using ModifyHandle = Exclusions::ModifyHandle;
    using TransportPolicyEntry = Exclusions::TransportPolicyEntry;
    using UuidList = Brix::Common::Policies::UuidList;

    void SetUp() override;
    /// A restart with a new exclusions store over the new hierarchy.
    void RestartAll();

    static boost::uuids::uuid U(const std::string& text);
    static UuidList Uuids(const std::vector<std::string>& texts);
    static boost::uuids::uuid NewUuid();
    /// Criteria, "about <criteria>" and data bytes that include a zero byte.
    static ExclusionData Data(const std::string& criteria);

    /// The carrier of the targets' set in the plan: the stored ones of its
    /// hash are entered as updated, a new one is planned when none is
    /// stored; answers the smallest.
    std::shared_ptr<Carrier> CarrierFor(Plan& plan, const std::vector<std::string>& targets);
    /// Enters the stored carriers of the exclusions as updated; answers the
    /// handles, in order, with their carriers' uuids.
    std::vector<ModifyHandle> CarriersOf(Plan& plan, const std::vector<Identification>& exclusions);
    /// Writes one new exclusion per criteria text to the targets as the
    /// admin; answers their identifications.
    std::vector<Identification> CreateExclusions(const std::vector<std::string>& targets,
                                                 const std::vector<std::string>& criteria);
    /// Moves the exclusion to the carrier of the targets.
    void MoveExclusion(const Identification& exclusion, const std::vector<std::string>& targets);
    void Write(Plan& plan, const std::string& user = kPoliciesAdmin);

    /// uuid|id|envelope_for|is_locked|removed|target hash of every policy, by id.
    static std::string PolicyRows();
    /// criteria|description|data|policy uuid|policy id|user of every exclusion, by criteria.
    static std::string ExclusionRows();
    /// The uuid as upper-case hexadecimal digits, as the rows show it.
    static std::string Hex(const boost::uuids::uuid& uuid);
    static std::string Hex(const std::string& uuid);

    std::shared_ptr<Exclusions> m_exclusions;
};

}  // namespace Brix::Testing
