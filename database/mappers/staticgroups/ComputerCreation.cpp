/*
 * Creates a batch of computers in one group and reports the outcome of each request by its index.
 * Every entry is checked and handled on its own inside a shared write frame, so a refusal for one
 * becomes a result and does not stop the others. A name collision can yield several results for
 * one request, one for each existing computer of that name.
 */
#include <boost/uuid/uuid_io.hpp>
#include <vector>

#include "DataDefinition/Computer/createcomputerresult_proto.pb.h"
#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/ComputerCreationSteps.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

namespace Computer = Brix::Common::DataDefinition::Computer;
using Mapper = CStaticGroupsManagementMapper;

// Only fills the object; nothing is stored until CreateOne passes it to the modifier. An entry
// without a uuid keeps the defaults of CComputer for uuid and guard.
std::shared_ptr<CComputer> NewComputer(const Mapper::CComputerToCreate& entry,
                                       const boost::uuids::uuid& parent)
{
    auto computer = std::make_shared<CComputer>();
    if (!entry.uuid.empty())
    {
        // A computer that brings its uuid is new to the hierarchy with guard
        // 0; storing it gives it the object id of that uuid.
        computer->uuid = ParseUuidText(entry.uuid);
        computer->guard = 0;
    }
    computer->parent_uuid = parent;
    computer->computer_name = entry.data.name();
    computer->computer_comment = entry.data.description();
    computer->computer_type = entry.computerType;
    return computer;
}

/// The result of one existing computer of the new one's name under MOVE:
/// moved into the group unless it lies there already or the user may not
/// write to it.
std::int32_t MoveExisting(Brix::Common::Module::IAuditLog* audit, Mapper::FrameContext& frame,
                          const std::string& user, const std::shared_ptr<CComputer>& existing,
                          const boost::uuids::uuid& parent)
{
    // Tested before the right to write, so a computer already in the group is reported as present
    // even to a user who may not change it.
    if (existing->parent_uuid == parent)
        return Computer::COMPUTER_ALREADY_PRESENT;
    if (!frame.modifier.IsUserAuthorized(user, boost::uuids::to_string(existing->uuid), false, false, true))
        return Computer::ERROR_ACCESS_COMPUTER;
    // Audited before the move, while the record still names the group it is leaving.
    AuditComputerMove(audit, frame, *existing, parent);
    MoveComputerInto(frame, user, existing, parent);
    return Computer::COMPUTER_MOVED;
}

void CreateOne(Brix::Common::Module::IAuditLog* audit, Mapper::FrameContext& frame, const std::string& user,
               const Mapper::CComputerToCreate& entry, const std::string& parentText,
               const boost::uuids::uuid& parent, std::int32_t collisionsHandling, std::int32_t index,
               Mapper::CreatedComputers& created)
{
    // A refused group still produces a result that carries only the index and the code, so the
    // caller can match it to its request.
    if (!frame.modifier.IsUserAuthorized(user, parentText, false, false, true))
    {
        auto refused = std::make_shared<Brix::Common::Message::StaticGroups::CCreatedComputer>();
        refused->SetRequestIndex(index);
        refused->SetResult(Computer::ERROR_ACCESS_GROUP);
        refused->SetReadOnly();
        created.push_back(std::move(refused));
        return;
    }
    const auto computer = NewComputer(entry, parent);
    // Filled by CreateComputer with the uuids of the computers that already bear the name.
    std::vector<std::string> sameName;
    const std::int32_t code =
        frame.modifier.CreateComputer(frame.work, user, computer, collisionsHandling, sameName);
    if (code == Computer::COMPUTER_ADDED || code == Computer::COMPUTER_DUPLICATED)
    {
        ReportStoredComputer(audit, frame, *computer, code, index, created);
        return;
    }
    // Nothing new was stored. If two computers have the name, two results with the same index
    // follow. COMPUTER_MOVED is here a request to move them, settled one by one in MoveExisting;
    // another code is passed on unchanged.
    for (const auto& uuid : sameName)
    {
        const auto existing = frame.modifier.GetComputer(uuid);
        const std::int32_t result =
            code == Computer::COMPUTER_MOVED ? MoveExisting(audit, frame, user, existing, parent) : code;
        created.push_back(MakeCreatedComputer(index, result, *existing));
    }
}

}  // namespace

void CStaticGroupsManagementMapper::CreateComputers(IAuditLog* audit, const std::string& user,
                                                    const std::vector<CComputerToCreate>& computers,
                                                    const Uuid& parent, CollisionsHandling collisionsHandling,
                                                    CreatedComputers& created)
{
    const std::string& parentText = parent.uuid();
    RunWriteFrame(audit, "Create computers",
                  [&](FrameContext& frame)
                  {
                      // Results left in the caller's list would otherwise mix with the new ones,
                      // whose indexes start again at 0.
                      created.clear();
                      // Parsed here so that a bad text fails inside the frame
                      // as the hierarchy's refusals do.
                      const auto parentUuid =
                          parentText.empty() ? boost::uuids::uuid{} : ParseUuidText(parentText);
                      for (std::size_t index = 0; index < computers.size(); ++index)
                          CreateOne(audit, frame, user, computers[index], parentText, parentUuid,
                                    collisionsHandling, static_cast<std::int32_t>(index), created);
                  });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
