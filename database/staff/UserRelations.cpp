#include <boost/uuid/uuid_io.hpp>
#include <memory>
#include <stdexcept>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/staff/RelationIndex.h"
#include "database/staff/UniqueModifier.h"
#include "database/staff/VersionGuard.h"
#include "kernel/module/DatabaseException.h"
#include "messages/catalogue/Users.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Modifier = CStaffUserGroupHierarchy::CUniqueModifier;
using Brix::Common::Database::CVersionConflictException;
namespace Users = Brix::Common::DataDefinition::Users;

namespace
{

/// Keeps a unique modifier of the group hierarchy for the rest of a work.
/// The modifier's access list builder is registered in the work and runs at
/// its end on the working copy, so the modifier's lock must last until then:
/// it is released after the work's commit or rollback (this callback's name
/// sorts after the builder's, so the builder runs first), at the latest when
/// the work lets its callbacks go.
class CGroupModifierOfWork : public ITransactionCallback
{
public:
    static constexpr const char* kName = "CStaffUserGroupHierarchy::CUniqueModifier,GroupHierarchyModifier";
    static constexpr const char* kOperation = "Add computers to user";

    /// The modifier the work holds already, or a new one registered in it.
    static CHierarchyMap::CUniqueModifier& Of(CTransactionWork& work, CHierarchyMap& groupHierarchy)
    {
        if (const auto held = work.GetTransactionCallback<CGroupModifierOfWork>(kName);
            held && held->m_modifier)
            return *held->m_modifier;
        auto holder = std::make_shared<CGroupModifierOfWork>();
        holder->m_modifier = std::make_unique<CHierarchyMap::CUniqueModifier>(groupHierarchy, kOperation);
        work.AddTransactionCallback(holder, kName);
        holder->m_modifier->RegisterInTransaction(work);
        return *holder->m_modifier;
    }

    void BeforeCommit(CTransactionWork&) override {}
    void AfterCommit() override { m_modifier.reset(); }
    void AfterRollback() override { m_modifier.reset(); }

private:
    std::unique_ptr<CHierarchyMap::CUniqueModifier> m_modifier;
};

}  // namespace

void Modifier::AddComputersToUser(Brix::Common::Module::IAuditLog* auditLog, const UuidList& computerUuids,
                                  const std::string& actingUser, std::int64_t versionGuard,
                                  const MemberPtr& user, CTransactionWork& work, RelationResults& results,
                                  CHierarchyMap& groupHierarchy)
{
    if (IsNewerThanGuard(*user, versionGuard))
        throw CVersionConflictException("AddComputersToUser: version conflict in users");
    const CHierarchyMap::CUniqueModifier& computers = CGroupModifierOfWork::Of(work, groupHierarchy);
    CStaffUserToDeviceRelation::Relations relations;
    CStaffUserToDeviceRelation::GetAllByUser(user->id, work, relations);
    CRelationIndex index(relations, &CStaffUserToDeviceRelation::computerUuid);

    const auto held = hierarchy->members.find(user->uuid);
    if (held == hierarchy->members.end())
        throw std::runtime_error("AddComputersToUser: user not found");
    const CStaffUser& staffUser = *held->second;
    if (IsNewerThanGuard(staffUser, versionGuard))
        throw CVersionConflictException("AddComputersToUser: version conflict in users");
    const bool mayChange =
        hierarchy->IsUserAuthorizedClassicInternal(actingUser, boost::uuids::to_string(staffUser.uuid));

    for (std::size_t i = 0; i < computerUuids.size(); ++i)
    {
        auto result = std::make_shared<Brix::Common::Message::Users::CRelationOperationResult>();
        result->SetRequestIndex(static_cast<std::int32_t>(i));
        const std::string& computerText = computerUuids[i].uuid();
        computers.AuthorizeUser(actingUser, computerText, false, true, false);
        const auto computer = computers.GetComputer(computerText);
        if (!computer)
            throw std::runtime_error("AddComputersToUser: Computer does not exist");
        if (!mayChange)
            result->SetResult(Users::ERROR_ACCESS_USER);
        else
            index.Assign(computer->uuid, result, [&] { return NewStaffRelation(staffUser, *computer); },
                         {staffUser.name, computer->computer_name});
        results.push_back(result);
    }
    index.StoreNew(work, actingUser, versionGuard, auditLog);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
