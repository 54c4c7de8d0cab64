/*
 * Imports a tree of groups and computers, given as text or as parsed nodes, by adding what the
 * static groups lack. The text form only builds the tree and a table from computer name to line
 * number, then hands both to the other overload. That one works in two phases: a first write frame
 * creates the missing groups and collects the missing computers, then further frames create those
 * computers in batches. The pending list links the phases, so it lives outside the frames and must
 * be complete before the first batch starts.
 */
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <deque>
#include <sstream>
#include <utility>
#include <vector>

#include "database/mappers/staticgroups/ComputerCreationSteps.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Mapper = CStaticGroupsManagementMapper;

// With 250 pending computers the batches cover the indexes 0 to 99, 100 to 199 and 200 to 249.
constexpr std::size_t kComputersPerTransaction = 100;
constexpr std::int64_t kCreateGroupDetail = 0x100000400;

/// The computers the import still has to create, in tree order.
using PendingComputers = std::vector<std::shared_ptr<CComputer>>;

/// Creates the node's child groups that the group lacks (exact names) and
/// queues every child node with its group.
void CreateMissingGroups(Brix::Common::Module::IAuditLog* audit, Mapper::FrameContext& frame,
                         const std::string& user, const CImportGroupNode& node, const CGroup& group,
                         std::deque<std::pair<const CImportGroupNode*, std::shared_ptr<CGroup>>>& work)
{
    std::vector<std::pair<std::shared_ptr<CImportGroupNode>, std::shared_ptr<CGroup>>> matches;
    std::vector<std::shared_ptr<CGroup>> toCreate;
    // Groups the tree does not name stay: the import only adds.
    std::vector<std::shared_ptr<CGroup>> unnamed;
    frame.modifier.MatchChildGroupsByName(node.children, group.uuid, matches, toCreate, unnamed);
    // Queueing runs nothing yet: the caller's loop takes these pairs up after this function has
    // returned, when the groups below have been created too.
    for (const auto& [child, childGroup] : matches)
        work.emplace_back(child.get(), childGroup);
    const std::string parentText = boost::uuids::to_string(group.uuid);
    for (const auto& created : toCreate)
    {
        if (audit)
            Mapper::OpenAuditRecord(
                audit, Mapper::kStaticGroupDomain, std::string(), Mapper::kCreateAction,
                Mapper::AuditDetail(kCreateGroupDetail,
                                    {created->group_name, frame.modifier.GetGroupPath(group.uuid)}));
        // The right is checked on the parent, since the new group is not in the hierarchy yet. The
        // audit record is opened before that, so it precedes a refusal.
        frame.modifier.AuthorizeUser(user, parentText, false, false, true);
        frame.modifier.CreateGroup(frame.work, user, created);
        // The target is added once CreateGroup has run on the record, not together with the detail
        // above.
        Mapper::AddAuditTarget(audit, *created);
    }
}

/// Queues a new record for each computer of the node that its group does not
/// hold directly, letter case aside.
void CollectMissingComputers(const Mapper::FrameContext& frame, const CImportGroupNode& node,
                             const CGroup& group, PendingComputers& pending)
{
    CHierarchyMap::CUniqueModifier::WantedComputers wanted;
    for (const auto& name : node.computers)
        wanted.emplace(name, std::string());
    std::vector<std::shared_ptr<CComputer>> modifications;
    std::vector<std::shared_ptr<CComputer>> unnamed;
    // Only the additions in pending are used. The lists of changed and unnamed computers are
    // dropped, so computers already in the group are neither altered nor removed by the import.
    frame.modifier.DiffGroupComputers(wanted, false, group.uuid, pending, modifications, unnamed);
}

}  // namespace

void CStaticGroupsManagementMapper::ImportComputers(IAuditLog* audit, const std::string& user,
                                                    const std::string& text,
                                                    CollisionsHandling collisionsHandling,
                                                    CreatedComputers& created)
{
    CImportGroupNode root;
    std::int32_t lineNumber = 0;
    ImportLineNumbers lineNumbers;
    std::istringstream lines(text);
    // Each line is parsed against the same root, counter and name table, so the tree grows over
    // the whole text and the order of the lines counts.
    for (std::string line; std::getline(lines, line);)
        ParseImportLine(line, root, lineNumber, lineNumbers);
    ImportComputers(audit, user, root, collisionsHandling, lineNumbers, created);
}

void CStaticGroupsManagementMapper::ImportComputers(IAuditLog* audit, const std::string& user,
                                                    const CImportGroupNode& root,
                                                    CollisionsHandling collisionsHandling,
                                                    const ImportLineNumbers& lineNumbers,
                                                    CreatedComputers& created)
{
    PendingComputers pending;
    RunWriteFrame(audit, "Import computers",
                  [&](FrameContext& frame)
                  {
                      // A repeated attempt walks the whole tree again; without the clearing, the
                      // computers collected by the failed attempt would be queued twice.
                      pending.clear();
                      const auto rootGroup = FindStaticGroup(frame.modifier, kRootGroup);
                      if (!rootGroup)
                          throw Brix::Common::Module::CLocalizedException(
                              "ImportComputers: rootStaticGroup was not found", kStaticGroupNotFound);
                      std::deque<std::pair<const CImportGroupNode*, std::shared_ptr<CGroup>>> work;
                      work.emplace_back(&root, rootGroup);
                      // The queue makes the walk go level by level: with A and B under the root
                      // and C under A, the order is root, A, B, C. A parent is thus handled before
                      // its children, whose groups it has to find or create.
                      while (!work.empty())
                      {
                          // The pair is copied, not referenced, because pop_front destroys the
                          // queue's element while node and group are still needed below.
                          const auto [node, group] = work.front();
                          work.pop_front();
                          CreateMissingGroups(audit, frame, user, *node, *group, work);
                          CollectMissingComputers(frame, *node, *group, pending);
                      }
                  });

    // Each batch has a frame of its own. An exception in one ends the import, and the frames
    // before it have already finished.
    for (std::size_t first = 0; first < pending.size(); first += kComputersPerTransaction)
    {
        const std::size_t last = std::min(pending.size(), first + kComputersPerTransaction);
        // The size has to be remembered: a clash can give a computer several results or none, so
        // it cannot be worked out from first.
        const std::size_t resultsBefore = created.size();
        RunWriteFrame(audit, "Import computers - create computers",
                      [&](FrameContext& frame)
                      {
                          // A repeated attempt reports its batch afresh.
                          created.resize(resultsBefore);
                          for (std::size_t index = first; index < last; ++index)
                          {
                              const auto& computer = pending[index];
                              // The lookup goes by name alone, so computers of the same name in
                              // two groups report the same line, and a name without an entry
                              // reports -1.
                              const auto line = lineNumbers.find(computer->computer_name);
                              CreateImportedComputer(audit, frame, user, computer, collisionsHandling,
                                                     line == lineNumbers.end() ? -1 : line->second, created);
                          }
                      });
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
