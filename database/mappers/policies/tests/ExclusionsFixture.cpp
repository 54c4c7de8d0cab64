/*
 * Builds exclusion changes as plans, writes them through the exclusions store and reads the
 * committed rows back as text. A test enters carriers into a plan with CarrierFor or CarriersOf,
 * adds, modifies or deletes objects on them and passes the plan to Write, which fills its results
 * into the same plan. CreateExclusions and MoveExclusion wrap that sequence for the common cases.
 * The store in m_exclusions has to be rebuilt through RestartAll whenever the objects under it
 * are.
 */
#include "database/mappers/policies/tests/ExclusionsFixture.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/testing/ResultRows.h"
#include "infrastructure/utilities/policies/TargetsInfo.h"

namespace Brix::Testing
{

void CExclusionsMapperTest::SetUp()
{
    CPoliciesMapperTest::SetUp();
    AddBuiltInAdministrator();
    RestartAll();
}

void CExclusionsMapperTest::RestartAll()
{
    Restart();
    // The store gets plain pointers to m_hierarchy and m_changes, so it is made after Restart and
    // must not be used across a later one.
    m_exclusions =
        std::make_shared<Exclusions>(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(),
                                     m_hierarchy, m_hierarchy.get(), m_changes.get());
}

boost::uuids::uuid CExclusionsMapperTest::U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

CExclusionsMapperTest::UuidList CExclusionsMapperTest::Uuids(const std::vector<std::string>& texts)
{
    UuidList uuids;
    for (const auto& text : texts)
        uuids.push_back(U(text));
    return uuids;
}

boost::uuids::uuid CExclusionsMapperTest::NewUuid()
{
    return boost::uuids::random_generator()();
}

CExclusionsMapperTest::ExclusionData CExclusionsMapperTest::Data(const std::string& criteria)
{
    // The length 2 keeps the zero byte, at which a plain literal would end. Criteria a gives the
    // bytes 01 00 61.
    return {criteria, "about " + criteria, std::string("\x01\x00", 2) + criteria};
}

std::shared_ptr<CExclusionsMapperTest::Carrier> CExclusionsMapperTest::CarrierFor(
    Plan& plan, const std::vector<std::string>& targets)
{
    const Brix::Common::Policies::TargetsInfo info(Uuids(targets));
    // A carrier already in the plan wins, so a second call for the same set adds to it instead of
    // entering the stored ones again.
    if (const auto planned = plan.FindSmallestPolicyForTarget(info))
        return planned;
    auto stored = m_exclusions->GetTransportPolicyForTargets(info.targetsHash);
    plan.InitializeForTargets(info, stored, [] { return NewUuid(); });
    auto carrier = plan.GetSmallestPolicyForTarget(info);
    carrier->staticObjectData.set_name("exclusions");
    return carrier;
}

std::vector<CExclusionsMapperTest::ModifyHandle> CExclusionsMapperTest::CarriersOf(
    Plan& plan, const std::vector<Identification>& exclusions)
{
    std::vector<ModifyHandle> handles(exclusions.begin(), exclusions.end());
    std::vector<TransportPolicyEntry> stored;
    m_exclusions->ReadTransportedObjectsTransportPolicies(handles, {U(kPoliciesAdmin), false}, stored);
    // Carriers the plan already holds are dropped, since their planned changes must stay on one
    // object. erase returns the next element, so the iterator moves on only when nothing was
    // erased.
    for (auto it = stored.begin(); it != stored.end();)
        if (plan.policiesByUuid.count(U(it->identification.uuid().uuid())) != 0)
            it = stored.erase(it);
        else
            ++it;
    plan.AddUpdatedPolicies(stored);
    return handles;
}

std::vector<CExclusionsMapperTest::Identification> CExclusionsMapperTest::CreateExclusions(
    const std::vector<std::string>& targets, const std::vector<std::string>& criteria)
{
    Plan plan;
    const auto carrier = CarrierFor(plan, targets);
    const std::size_t first = carrier->newObjects.size();
    for (const auto& text : criteria)
    {
        carrier->AddNewObject(NewUuid(), Data(text));
        carrier->policyData.set_data(carrier->policyData.data() + text + ";");
    }
    Write(plan);
    std::vector<Identification> created;
    // Read after the write, because later plans pass these back and the store compares their
    // version guards.
    for (std::size_t i = first; i < carrier->newObjects.size(); ++i)
        created.push_back(carrier->newObjects[i].identification);
    return created;
}

void CExclusionsMapperTest::MoveExclusion(const Identification& exclusion,
                                          const std::vector<std::string>& targets)
{
    Plan plan;
    // The carrier being left is entered too, so that the write can remove it when its last
    // exclusion goes. The empty data and flags below leave the exclusion's texts as they are.
    CarriersOf(plan, {exclusion});
    CarrierFor(plan, targets)->AddModifiedObject(exclusion, {}, {});
    Write(plan);
}

void CExclusionsMapperTest::Write(Plan& plan, const std::string& user)
{
    m_exclusions->WriteExclusionsAndTransportPolicies(U(user), plan);
}

std::string CExclusionsMapperTest::PolicyRows()
{
    return Committed(
        "SELECT HEX(policy_uuid), policy_id, envelope_for, is_locked, removed, COALESCE(HEX(target_hash), "
        "'NULL') FROM tbl_policies ORDER BY policy_id");
}

std::string CExclusionsMapperTest::ExclusionRows()
{
    return Committed(
        "SELECT criteria, description, HEX(exclusion_data), HEX(policy_uuid), policy_id, HEX(user_uuid) FROM "
        "tbl_exclusions ORDER BY criteria");
}

std::string CExclusionsMapperTest::Hex(const boost::uuids::uuid& uuid)
{
    return HexText(std::string(uuid.begin(), uuid.end()));
}

std::string CExclusionsMapperTest::Hex(const std::string& uuid)
{
    return Hex(U(uuid));
}

}  // namespace Brix::Testing
