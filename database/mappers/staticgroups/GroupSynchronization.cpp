// Mirroring a directory tree into a static group: the structure transaction.

#include "database/mappers/staticgroups/GroupSynchronization.h"

#include <boost/uuid/uuid_io.hpp>
#include <deque>

#include "database/mappers/staticgroups/GroupLocation.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Mapper = CStaticGroupsManagementMapper;
using Node = Mapper::CSynchronizationGroup;
using WorkList = std::deque<std::pair<std::shared_ptr<const Node>, std::shared_ptr<CGroup>>>;

constexpr std::int64_t kStartDetail = 0x10000040E;
constexpr std::int64_t kGroupCreatedDetail = 0x100000400;
constexpr std::int64_t kGroupRemovedDetail = 0x100000404;
constexpr std::int64_t kComputerRemovedDetail = 0x10000040A;
constexpr std::int64_t kComputerMovedDetail = 0x100000409;
constexpr std::int64_t kComputerStoredDetail = 0x100000405;

/// One walk of the tree, breadth first, inside the structure transaction.
class CStructureWalk
{
public:
    // Keeps references to the request, the sets and the parts of the frame, so an instance must
    // not outlive the frame body it is built in.
    CStructureWalk(const SynchronizationRequest& request, Mapper::FrameContext& frame,
                   SynchronizationSets& sets)
        : m_request(request), m_work(frame.work), m_modifier(frame.modifier), m_sets(sets)
    {
    }

    // Compares the whole tree first and only collects extinct groups and computers, then acts on
    // them. Groups go before computers, so the handling of extinct computers already sees the
    // effect of the group removals on the `removed` flags.
    void Run()
    {
        // The transaction may be attempted again, and results of an earlier attempt would
        // otherwise be counted twice.
        m_sets = SynchronizationSets();
        Mapper::AddAuditDetail(m_request.audit,
                               Mapper::AuditDetail(kStartDetail, {m_modifier.GetGroupPath(m_request.group)}));
        auto target = Mapper::FindStaticGroup(m_modifier, m_request.group);
        if (!target)
            throw Brix::Common::Module::CLocalizedException("SynchronizeStaticGroups: Group was not found",
                                                            Mapper::kStaticGroupNotFound);
        // Each entry pairs a tree node with the group that mirrors it, starting with the tree's
        // root and the requested group.
        WorkList pending{{m_request.tree, std::move(target)}};
        while (!pending.empty())
        {
            // This copies the pair, so both pointers stay valid after pop_front destroys the
            // queue's element.
            const auto [node, group] = pending.front();
            pending.pop_front();
            // MatchGroups is what feeds the queue, so with onlyComputers the walk ends after the
            // computers of the requested group itself.
            if (!m_request.onlyComputers)
                MatchGroups(*node, *group, pending);
            MatchComputers(*node, *group);
        }
        if (m_request.removeExtinctGroups && !m_sets.extinctGroups.empty())
            RemoveExtinctGroups();
        std::vector<std::shared_ptr<CComputer>> relocated;
        for (const auto& computer : m_sets.extinctComputers)
            HandleExtinctComputer(computer, relocated);
        // Runs only with uuid keys, whereas `relocated` is filled only without them, so one call
        // never does both. The entries taken over stay in `creations`.
        if (m_request.uuidKeyed && m_request.collisionsHandling == Mapper::CollisionsHandling::MOVE)
            for (const auto& [key, record] : m_sets.creations)
                TakeOverByUuid(*record);
        for (const auto& computer : relocated)
        {
            // A computer flagged as removed is brought back by clearing the flag, without a right
            // on the computer itself. One that is still live needs the user's right before it
            // moves.
            if (computer->removed)
                computer->removed = false;
            else
                Authorize(boost::uuids::to_string(computer->uuid));
            Store(computer);
        }
    }

private:
    void Authorize(const std::string& object) const
    {
        m_modifier.AuthorizeUser(m_request.user, object, false, false, true);
    }

    std::string PathOf(const boost::uuids::uuid& group) const { return m_modifier.GetGroupPath(group); }

    /// Puts the changed computer into the hierarchy and stores it without a
    /// version check.
    void Store(const std::shared_ptr<CComputer>& computer)
    {
        m_modifier.ModifyComputer(computer, true);
        computer->Store(m_work, m_request.user, -1);
    }

    void Remove(const std::shared_ptr<CComputer>& computer)
    {
        // The modifier changes the hierarchy first, so that Store writes the record in its removed
        // state.
        m_modifier.RemoveComputer(computer);
        computer->Store(m_work, m_request.user, -1);
    }

    void OpenComputerRecord(const CComputer& computer, std::uint64_t action, std::int64_t message,
                            std::initializer_list<std::string_view> arguments) const
    {
        Mapper::OpenAuditRecord(m_request.audit, Mapper::kComputerDomain,
                                boost::uuids::to_string(computer.uuid), action,
                                Mapper::AuditDetail(message, arguments));
    }

    // Pairs the node's children with the child groups by name, queues the pairs and creates the
    // groups that are missing. Extinct groups add up over the whole walk and are dealt with only
    // after it.
    void MatchGroups(const Node& node, const CGroup& group, WorkList& pending)
    {
        std::vector<std::pair<std::shared_ptr<Node>, std::shared_ptr<CGroup>>> matches;
        Mapper::Groups created;
        m_modifier.MatchChildGroupsByName(node.groups, group.uuid, matches, created, m_sets.extinctGroups);
        for (const auto& [child, childGroup] : matches)
            pending.emplace_back(child, childGroup);
        for (const auto& newGroup : created)
        {
            // The record opens without a uuid; AddAuditTarget names the group once CreateGroup is
            // done.
            Mapper::OpenAuditRecord(
                m_request.audit, Mapper::kStaticGroupDomain, std::string(), Mapper::kCreateAction,
                Mapper::AuditDetail(kGroupCreatedDetail,
                                    {newGroup->group_name, PathOf(newGroup->parent_uuid)}));
            Authorize(boost::uuids::to_string(newGroup->parent_uuid));
            m_modifier.CreateGroup(m_work, m_request.user, newGroup);
            Mapper::AddAuditTarget(m_request.audit, *newGroup);
        }
    }

    // Sorts the difference between the wanted and the present computers of one group. Changes and
    // extinct computers go straight into the shared sets, while creations pass through a local
    // list to receive their key.
    void MatchComputers(const Node& node, const CGroup& group)
    {
        const Mapper::AccessModifier::WantedComputers wanted(node.computers.begin(), node.computers.end());
        Mapper::Computers creations;
        m_modifier.DiffGroupComputers(wanted, m_request.uuidKeyed, group.uuid, creations,
                                      m_sets.modifications, m_sets.extinctComputers);
        for (auto& record : creations)
        {
            // The key is built in a statement of its own, because the next line moves the record
            // away. Keys may repeat: PC1 wanted in two groups gives two entries, the one met first
            // standing first.
            std::string key =
                m_request.uuidKeyed ? boost::uuids::to_string(record->uuid) : record->computer_name;
            m_sets.creations.emplace(std::move(key), std::move(record));
        }
    }

    void RemoveExtinctGroups()
    {
        const auto locations = GetLocationStaticGroups(m_work);
        for (const auto& group : m_sets.extinctGroups)
        {
            // A group bound to a location is kept even though the tree no longer has it.
            if (locations.count(group->uuid) != 0)
                continue;
            const std::string uuid = boost::uuids::to_string(group->uuid);
            Mapper::OpenAuditRecord(
                m_request.audit, Mapper::kStaticGroupDomain, uuid, Mapper::kRemoveAction,
                Mapper::AuditDetail(kGroupRemovedDetail, {group->group_name, PathOf(group->parent_uuid)}));
            Authorize(uuid);
            Mapper::Groups groups;
            Mapper::Computers computers;
            // RemoveGroup hands back all affected groups and computers. The groups only need
            // storing, but each computer still has to be taken out through the modifier as well.
            m_modifier.RemoveGroup(group, -1, groups, computers);
            for (const auto& removed : groups)
                removed->Store(m_work, m_request.user, -1);
            for (const auto& computer : computers)
                Remove(computer);
        }
    }

    // Decides what becomes of a computer that its group no longer wants. If the tree wants it
    // nowhere else, it is removed or left alone; if it is wanted elsewhere and names are the keys,
    // it is prepared for a move.
    void HandleExtinctComputer(const std::shared_ptr<CComputer>& computer,
                               std::vector<std::shared_ptr<CComputer>>& relocated)
    {
        const std::string key =
            m_request.uuidKeyed ? boost::uuids::to_string(computer->uuid) : computer->computer_name;
        // The first place the walk met wins when the tree wants the name twice.
        const auto wanted = m_sets.creations.lower_bound(key);
        // lower_bound may stop at the next greater key: looking for PC2 among PC1 and PC3 gives
        // PC3. The comparison tells such a neighbour from a real match.
        if (wanted == m_sets.creations.end() || !EqualIgnoringCase(wanted->first, key))
        {
            // Already flagged as removed, so the removal is completed without an audit record or
            // rights check, whatever removeExtinctComputers says.
            if (computer->removed)
                Remove(computer);
            else if (m_request.removeExtinctComputers)
            {
                OpenComputerRecord(*computer, Mapper::kRemoveAction, kComputerRemovedDetail,
                                   {computer->computer_name, PathOf(computer->parent_uuid)});
                Authorize(boost::uuids::to_string(computer->uuid));
                Remove(computer);
            }
            return;
        }
        // With uuid keys the computer is taken over by its uuid, if at all.
        if (m_request.uuidKeyed)
            return;
        const CComputer& place = *wanted->second;
        // The record quotes the old path, so it has to be opened before parent_uuid changes below.
        OpenComputerRecord(
            *computer, Mapper::kMoveAction, kComputerMovedDetail,
            {computer->computer_name, PathOf(computer->parent_uuid), PathOf(place.parent_uuid)});
        // The entry in `creations` is not erased; this name is what marks it as served by an
        // existing computer.
        m_sets.movedNames.insert(computer->computer_name);
        computer->parent_uuid = place.parent_uuid;
        if (m_request.displayNameComments)
            computer->computer_comment = place.computer_comment;
        // So far only the record in memory has changed. Run checks the right and stores it after
        // all extinct computers are handled.
        relocated.push_back(computer);
    }

    /// A computer the tree names by a uuid the hierarchy knows elsewhere, or
    /// under another name, moves there and takes the tree's name.
    void TakeOverByUuid(const CComputer& wanted)
    {
        const auto computer = m_modifier.GetComputer(wanted.uuid);
        // The hierarchy does not know the uuid, so the entry simply remains a creation.
        if (!computer)
            return;
        // A change of name is recorded as a removal under the old name and a creation under the
        // new one, even within one group. With the same name, a single move record is enough.
        if (computer->computer_name != wanted.computer_name)
        {
            OpenComputerRecord(*computer, Mapper::kRemoveAction, kComputerRemovedDetail,
                               {computer->computer_name, PathOf(computer->parent_uuid)});
            OpenComputerRecord(*computer, Mapper::kCreateAction, kComputerStoredDetail,
                               {wanted.computer_name, PathOf(wanted.parent_uuid)});
        }
        else
            OpenComputerRecord(
                *computer, Mapper::kMoveAction, kComputerMovedDetail,
                {computer->computer_name, PathOf(computer->parent_uuid), PathOf(wanted.parent_uuid)});
        // Must follow the records above, which still need the old name and parent.
        computer->computer_name = wanted.computer_name;
        computer->parent_uuid = wanted.parent_uuid;
        if (computer->removed)
            computer->removed = false;
        else
            Authorize(boost::uuids::to_string(computer->uuid));
        // The receiving group is checked in either case, also for a computer that was just brought
        // back.
        Authorize(boost::uuids::to_string(wanted.parent_uuid));
        Store(computer);
    }

    const SynchronizationRequest& m_request;
    CTransactionWork& m_work;
    Mapper::AccessModifier& m_modifier;
    SynchronizationSets& m_sets;
};

}  // namespace

void SynchronizeStructure(CStaticGroupsManagementMapper& mapper, const SynchronizationRequest& request,
                          SynchronizationSets& sets)
{
    mapper.RunWriteFrame(request.audit, "Static groups synchronization",
                         [&](Mapper::FrameContext& frame) { CStructureWalk(request, frame, sets).Run(); });
}

// Runs the structure transaction first and the batches after it, in transactions of their own. A
// failure in a batch therefore does not undo the groups and moves already committed.
void CStaticGroupsManagementMapper::SynchronizeStaticGroups(
    IAuditLog* audit, const std::string& user, const std::string& group,
    const std::shared_ptr<CSynchronizationGroup>& tree, std::int32_t uuidKeyed,
    CollisionsHandling collisionsHandling, std::int32_t displayNameComments, bool removeExtinctComputers,
    bool onlyComputers, bool removeExtinctGroups, CreatedComputers& created)
{
    const SynchronizationRequest request{audit,
                                         user,
                                         group,
                                         tree ? tree : std::make_shared<CSynchronizationGroup>(),
                                         uuidKeyed != 0,
                                         collisionsHandling,
                                         displayNameComments != 0,
                                         removeExtinctComputers,
                                         onlyComputers,
                                         removeExtinctGroups};
    SynchronizationSets sets;
    SynchronizeStructure(*this, request, sets);
    if (request.displayNameComments && !sets.modifications.empty())
        SynchronizeComments(*this, request, sets);
    CreateSynchronizedComputers(*this, request, sets, created);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
