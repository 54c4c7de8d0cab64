/*
 * Creates, changes and removes computers in the working copy held by a unique modifier. An edit
 * first checks the request against the map's indices and only then changes them, so a refused
 * request leaves the indices as they were. Creation also stores the record through the caller's
 * transaction, while the other edits touch the map alone. Edits that change the indices set
 * computersChanged on the access list builder.
 */
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <unordered_set>

#include "DataDefinition/Computer/createcomputercollisionshandling_proto.pb.h"
#include "DataDefinition/Computer/createcomputerresult_proto.pb.h"
#include "database/hierarchy/StoreNewRecord.h"
#include "database/hierarchy/UniqueModifier.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

namespace Computer = Brix::Common::DataDefinition::Computer;
using Brix::Common::Module::CLocalizedException;

constexpr std::uint64_t kComputerLimitReached = 0x40000002D;
constexpr std::uint64_t kComputerNameTaken = 0x300000019;

/// The stored computer of the record's uuid; an unknown one refuses the
/// operation before anything changes.
const CComputer& StoredComputer(const CHierarchyMap& map, const CComputer& computer, const char* operation)
{
    const auto stored = map.members.find(computer.uuid);
    if (stored == map.members.end())
        throw std::runtime_error(std::string(operation) + ": computer not found");
    return *stored->second;
}

/// Refuses a move to an unknown or dynamic group and a name that another
/// computer bears in any case; a move sets the record's parent id.
void CheckChange(const CHierarchyMap& map, const CComputer& stored, CComputer& computer, bool skipNameCheck)
{
    if (computer.parent_uuid != stored.parent_uuid)
    {
        const auto target = map.groups.find(computer.parent_uuid);
        if (target == map.groups.end())
            throw std::runtime_error("ModifyComputer: target group not found");
        if (CHierarchyMap::IsDynamic(target->second->objectType))
            throw std::runtime_error("ModifyComputer: computer can not be moved to dynamic group");
        computer.parent_id = target->second->id;
    }
    // A change of case alone is a rename too; it only collides with others.
    if (skipNameCheck || computer.computer_name == stored.computer_name)
        return;
    // The index finds names in any case, so a change from PC1 to pc1 meets the computer's own
    // entry; comparing uuids lets that one pass.
    const auto [first, last] = map.computersByName.equal_range(computer.computer_name);
    for (auto entry = first; entry != last; ++entry)
        if (entry->second->uuid != computer.uuid)
            throw CLocalizedException("ModifyComputer: computer with same name already exists",
                                      kComputerNameTaken);
}

}  // namespace

// The result code tells what happened. Without a computer of that name the record is added; with
// one, DUPLICATE adds it anyway, MOVE stores nothing and leaves the work to the caller, and other
// values refuse with a code that says where the holder of the name is. The sameName list is
// cleared first and then holds the uuids concerned.
std::int32_t CHierarchyMap::CUniqueModifier::CreateComputer(CTransactionWork& work, const std::string& user,
                                                            const std::shared_ptr<CComputer>& computer,
                                                            std::int32_t collisionHandling,
                                                            std::vector<std::string>& sameName)
{
    // With a limit of 100 the hundredth computer is accepted and the next refused. A negative
    // limit counts as 0, which refuses every creation.
    if (map->members.size() >= static_cast<std::size_t>(std::max(map->computerLimit, 0)))
        throw CLocalizedException("CreateComputer: computer can not be created as more than " +
                                      std::to_string(map->computerLimit) + " computers are already present",
                                  kComputerLimitReached);
    // New: no uuid yet, or one the caller brings with guard 0.
    if (!computer->uuid.is_nil() && computer->guard != 0)
        throw std::runtime_error("CreateComputer: computer was already stored");
    const auto parent = map->groups.find(computer->parent_uuid);
    if (parent == map->groups.end())
        throw std::runtime_error("CreateComputer: parent group not found");
    if (IsDynamic(parent->second->objectType))
        throw std::runtime_error("CreateComputer: computer can not be created in dynamic group");
    computer->parent_id = parent->second->id;
    sameName.clear();

    const auto [first, last] = map->computersByName.equal_range(computer->computer_name);
    if (first == last || collisionHandling == Computer::DUPLICATE)
    {
        if (first != last)
            sameName.push_back(boost::uuids::to_string(first->second->uuid));
        // The indices are filled only after the store has returned, so an exception from it leaves
        // the map without the computer.
        StoreNewRecord(work, user, *computer);
        map->AddMember(computer);
        aclBuilder->computersChanged = true;
        return sameName.empty() ? Computer::COMPUTER_ADDED : Computer::COMPUTER_DUPLICATED;
    }
    if (collisionHandling == Computer::MOVE)
    {
        // The caller moves the computers of that name.
        for (auto entry = first; entry != last; ++entry)
            sameName.push_back(boost::uuids::to_string(entry->second->uuid));
        aclBuilder->computersChanged = true;
        return Computer::COMPUTER_MOVED;
    }
    // Only the first computer of that name is reported and compared; its parent decides between
    // the two duplicity codes.
    sameName.push_back(boost::uuids::to_string(first->second->uuid));
    return first->second->parent_uuid == computer->parent_uuid ? Computer::DUPLICITY_IN_GROUP
                                                               : Computer::DUPLICITY_IN_SYSTEM;
}

// Runs the checks of ModifyComputer without changing the indices. It still sets parent_id on the
// caller's record when the parent differs.
void CHierarchyMap::CUniqueModifier::CheckComputerModification(const std::shared_ptr<CComputer>& computer,
                                                               bool skipNameCheck)
{
    CheckChange(*map, StoredComputer(*map, *computer, "CheckComputerModification"), *computer, skipNameCheck);
}

void CHierarchyMap::CUniqueModifier::ModifyComputer(const std::shared_ptr<CComputer>& computer,
                                                    bool skipNameCheck)
{
    CheckChange(*map, StoredComputer(*map, *computer, "ModifyComputer"), *computer, skipNameCheck);
    // The old entry goes first, because the erase works by uuid and the new record bears the same
    // one.
    map->EraseMember(computer->uuid);
    map->AddMember(computer);
    aclBuilder->computersChanged = true;
}

// Checks the whole batch before the first index changes, so one refused computer leaves the map as
// it was. Names are compared with the stored ones: two computers that swap names in one batch are
// refused unless skipNameCheck is set.
void CHierarchyMap::CUniqueModifier::ModifyComputers(const std::vector<std::shared_ptr<CComputer>>& computers,
                                                     bool skipNameCheck)
{
    std::unordered_set<Uuid, UuidHash> batch;
    for (const auto& computer : computers)
    {
        CheckChange(*map, StoredComputer(*map, *computer, "ModifyComputers"), *computer, skipNameCheck);
        batch.insert(computer->uuid);
    }
    // The qualified call runs the base class's erase, which leaves the name index to the single
    // walk below.
    for (const auto& uuid : batch)
        map->CGroupHierarchyBase::EraseMember(uuid);
    // One walk of the name index for the whole batch.
    auto pending = batch;
    // Stops as soon as the whole batch has been found. Erasing returns the next entry, so the
    // iterator stays valid.
    for (auto entry = map->computersByName.begin(); entry != map->computersByName.end() && !pending.empty();)
        if (pending.erase(entry->second->uuid) != 0)
            entry = map->computersByName.erase(entry);
        else
            ++entry;
    for (const auto& computer : computers)
        map->AddMember(computer);
    aclBuilder->computersChanged = true;
}

// Marks the caller's record as removed and takes the computer out of the indices by its uuid.
// Whether the map holds the computer is not checked here.
void CHierarchyMap::CUniqueModifier::RemoveComputer(const std::shared_ptr<CComputer>& computer)
{
    computer->removed = true;
    map->EraseMember(computer->uuid);
    aclBuilder->computersChanged = true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
