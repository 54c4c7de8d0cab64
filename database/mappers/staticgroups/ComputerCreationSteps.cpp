/*
 * Creates one computer record under a group, or moves the stored computers whose name clashes with
 * it, and turns the outcome into results and audit entries. CreateComputerInGroup drives the path:
 * it checks the user's right on the group, lets the hierarchy decide the outcome and, by the
 * returned code, reports the new record or goes through the computers of the same name. The
 * caller's frame supplies both the hierarchy's modifier and the database work, so these functions
 * have to run inside an open write frame.
 */
#include "database/mappers/staticgroups/ComputerCreationSteps.h"

#include <boost/uuid/uuid_io.hpp>
#include <vector>

#include "DataDefinition/Computer/createcomputerresult_proto.pb.h"
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

namespace Computer = Brix::Common::DataDefinition::Computer;
using Mapper = CStaticGroupsManagementMapper;

constexpr std::int64_t kAddedDetail = 0x100000405;
constexpr std::int64_t kDuplicatedDetail = 0x100000406;
constexpr std::int64_t kMovedDetail = 0x100000409;
constexpr std::uint64_t kMoveAction = 0x071000000000044a;

}  // namespace

std::shared_ptr<Brix::Common::Message::StaticGroups::CCreatedComputer> MakeCreatedComputer(
    std::int32_t requestIndex, std::int32_t result, const CComputer& computer, bool readOnly)
{
    auto created = std::make_shared<Brix::Common::Message::StaticGroups::CCreatedComputer>();
    created->SetRequestIndex(requestIndex);
    created->SetResult(static_cast<Computer::CreateComputerResult>(result));
    computer.WriteUuidTo(created->GetStaticObjectIdentification());
    auto& data = created->GetStaticObjectData();
    data.set_name(computer.computer_name);
    data.set_description(computer.computer_comment);
    if (readOnly)
        created->SetReadOnly();
    return created;
}

void AuditComputerCreation(Brix::Common::Module::IAuditLog* audit, const Mapper::FrameContext& frame,
                           const CComputer& computer, std::int32_t result)
{
    if (!audit)
        return;
    OpenComputerEntry(audit, boost::uuids::to_string(computer.uuid), Mapper::kCreateAction);
    // Any code but COMPUTER_DUPLICATED takes the added detail, so callers should come here only
    // with the codes of a stored computer.
    AddComputerDetail(audit, result == Computer::COMPUTER_DUPLICATED ? kDuplicatedDetail : kAddedDetail,
                      {computer.computer_name, frame.modifier.GetGroupPath(computer.parent_uuid)});
}

void ReportStoredComputer(Brix::Common::Module::IAuditLog* audit, const Mapper::FrameContext& frame,
                          const CComputer& computer, std::int32_t result, std::int32_t requestIndex,
                          Mapper::CreatedComputers& created)
{
    created.push_back(MakeCreatedComputer(requestIndex, result, computer));
    AuditComputerCreation(audit, frame, computer, result);
}

void AuditComputerMove(Brix::Common::Module::IAuditLog* audit, const Mapper::FrameContext& frame,
                       const CComputer& computer, const boost::uuids::uuid& group)
{
    if (!audit)
        return;
    // The source path comes from the record's parent_uuid, so this has to run before
    // MoveComputerInto overwrites that field. A computer going from A to B gives its name, the
    // path of A and the path of B; after the move both paths would be B's.
    OpenComputerEntry(audit, boost::uuids::to_string(computer.uuid), kMoveAction);
    AddComputerDetail(audit, kMovedDetail,
                      {computer.computer_name, frame.modifier.GetGroupPath(computer.parent_uuid),
                       frame.modifier.GetGroupPath(group)});
}

void MoveComputerInto(Mapper::FrameContext& frame, const std::string& user,
                      const std::shared_ptr<CComputer>& computer, const boost::uuids::uuid& group,
                      bool skipNameCheck)
{
    // The record takes its new parent first, because ModifyComputer is given the record alone and
    // no separate target.
    computer->parent_uuid = group;
    frame.modifier.ModifyComputer(computer, skipNameCheck);
    computer->Store(frame.work, user, -1);
}

void CreateComputerInGroup(Brix::Common::Module::IAuditLog* audit, Mapper::FrameContext& frame,
                           const std::string& user, const std::shared_ptr<CComputer>& computer,
                           std::int32_t collisionsHandling, const ComputerCreationOptions& options,
                           Mapper::CreatedComputers& created)
{
    // A record of a repeated attempt may hold what the failed one gave it.
    computer->uuid = boost::uuids::uuid{};
    computer->id = -1;
    computer->guard = -1;
    // The right on the parent group is checked before anything is created, so a refusal leaves by
    // exception with no result added.
    frame.modifier.AuthorizeUser(user, boost::uuids::to_string(computer->parent_uuid), false, false, true);
    std::vector<std::string> sameName;
    const std::int32_t code =
        frame.modifier.CreateComputer(frame.work, user, computer, collisionsHandling, sameName);
    // With these codes the new record itself was stored: it yields exactly one result and sameName
    // is not looked at.
    if (code == Computer::COMPUTER_ADDED || code == Computer::COMPUTER_DUPLICATED)
    {
        created.push_back(MakeCreatedComputer(options.nextIndex(), code, *computer, options.readOnlyResults));
        AuditComputerCreation(audit, frame, *computer, code);
        return;
    }
    // With another code the results describe the existing computers, not the record. Two computers
    // of that name under COMPUTER_MOVED give two audit entries, two moves and two results; an
    // empty list gives none.
    for (const auto& uuid : sameName)
    {
        const auto existing = frame.modifier.GetComputer(uuid);
        if (!existing)
            continue;
        if (code == Computer::COMPUTER_MOVED)
        {
            // Moved wherever it lies, its own group included.
            AuditComputerMove(audit, frame, *existing, computer->parent_uuid);
            // The target group was checked above; the user also needs the right on the computer
            // that is about to leave its place.
            frame.modifier.AuthorizeUser(user, uuid, false, false, true);
            MoveComputerInto(frame, user, existing, computer->parent_uuid, options.skipNameCheckOnMove);
        }
        // Built after the move, so the result carries the guard the record got from being stored.
        created.push_back(MakeCreatedComputer(options.nextIndex(), code, *existing, options.readOnlyResults));
    }
}

void CreateImportedComputer(Brix::Common::Module::IAuditLog* audit, Mapper::FrameContext& frame,
                            const std::string& user, const std::shared_ptr<CComputer>& computer,
                            std::int32_t collisionsHandling, std::int32_t requestIndex,
                            Mapper::CreatedComputers& created)
{
    // Only nextIndex is given, so the other options keep their defaults: a move checks the name
    // and the results are read-only.
    CreateComputerInGroup(audit, frame, user, computer, collisionsHandling,
                          {[requestIndex] { return requestIndex; }}, created);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
