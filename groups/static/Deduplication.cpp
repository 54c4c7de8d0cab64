// Clean-up of computers that came into a static group from outside and
// duplicate computers already known by name (in any letter case): the ones
// that never connected go, the connected ones gather in the group.
#include <locale>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/ComputerReportSymbols.h"
#include "groups/static/ReportResult.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/StaticGroupsLog.h"
#include "infrastructure/utilities/reports/ReportTemplateCreator.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Reports.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Database::IStaticGroupsManagementMapper;

namespace
{

constexpr std::int32_t kComputerNameSymbol = 644;
// Tells in which group a computer sits, which decides whether it has to move. `kMembershipSymbol`
// is used for filtering instead.
constexpr std::int32_t kStaticGroupSymbol = 692;
constexpr const char* kRootGroup = "00000000-0000-0000-7001-000000000001";
constexpr const char* kLostAndFoundGroup = "00000000-0000-0000-7001-000000000002";

// Names compared character by character in upper case (global locale).
struct CaseInsensitiveLess
{
    // Names equal in upper case count as the same key: "pc1" and "PC1" are equivalent, while "PC"
    // comes before "PC1" because it is shorter. The map of connected computers and the set of
    // processed names both use this order, so they agree on what a duplicate is.
    bool operator()(const std::string& left, const std::string& right) const
    {
        const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
        const std::size_t common = std::min(left.size(), right.size());
        for (std::size_t index = 0; index < common; ++index)
        {
            const char l = ctype.toupper(left[index]);
            const char r = ctype.toupper(right[index]);
            if (l != r)
            {
                return l < r;
            }
        }
        return left.size() < right.size();
    }
};

// One report row, held in strings of its own so that it outlives the response it was read from.
struct ReportComputer
{
    std::string name;
    bool connected = false;
    std::string uuid;
    std::string group;
};

// The report rows carry no version, so the guard is set to -1 for each computer to be removed or
// moved.
IStaticGroupsManagementMapper::StaticObjectIdentification Identification(const std::string& uuid)
{
    IStaticGroupsManagementMapper::StaticObjectIdentification identification;
    identification.mutable_uuid()->set_uuid(uuid);
    identification.set_versionguard(-1);
    return identification;
}

}  // namespace

// Reads two lists, the candidates in the group and the connected computers of the whole system,
// and matches them by name. Decisions are only collected during the matching; the store is changed
// at the very end, so a failing report leaves it untouched.
void CServerStaticGroupsModule::DeduplicateComputers(IAuditLog& auditLog, const std::string& groupUuid,
                                                     bool allComputers,
                                                     const std::set<std::string>& computers)
{
    StaticGroupsLog()->info(
        "Finding computers to deduplicate in group with uuid {}{}, provided computer list size is {}",
        groupUuid,
        allComputers ? ", all computers in the group will be selected"
                     : ", only listed computers that are in the group will be selected",
        computers.size());

    // The group's computers (or the whole system's, below the root group)
    // with name, group and whether they ever connected.
    const auto readComputers = [this](const std::string& group, const char* consolePath)
    {
        Brix::Common::Reports::CReportTemplateCreator creator;
        creator.Create(kComputerConnectedQuery, consolePath);
        // Each symbol serves as its own column id, so no separate numbering is needed for this
        // query.
        creator.AddUsedSymbolPairs({{kComputerUuidSymbol, kComputerUuidSymbol},
                                    {kComputerNameSymbol, kComputerNameSymbol},
                                    {kStaticGroupSymbol, kStaticGroupSymbol},
                                    {kLastConnectedSymbol, kLastConnectedSymbol}});
        creator.AddFilter({Brix::Common::Reports::CReportTemplateCreator::UuidText{group}}, kMembershipSymbol,
                          kOpEqual);
        auto request = std::make_shared<Msg::Reports::CGenerateReportRequest>();
        request->SetReportTemplate(*creator.GetReportTemplate());
        request->SetReadOnly();
        const auto response =
            SendRequestAs<Msg::Reports::CGenerateReportResponse>(request, kRequestTimeoutSeconds);

        // The view refers to the report inside `response`, so the values are copied into `rows`
        // before the response goes away.
        const auto view = CReportResultView::BySymbol(std::as_const(*response).GetReport());
        std::vector<ReportComputer> rows;
        const std::size_t count = GetReportRowCount(view);
        for (std::size_t row = 0; row < count; ++row)
        {
            ReportComputer computer;
            computer.uuid = GetReportStringValue(view, kComputerUuidSymbol, row);
            computer.name = GetReportStringValue(view, kComputerNameSymbol, row);
            computer.group = GetReportStringValue(view, kStaticGroupSymbol, row);
            const auto column = view.columns.find(kLastConnectedSymbol);
            // Without this column a connected computer could not be told from one that never
            // connected, and that difference decides what is removed. Throwing ends the run before
            // the store is changed.
            if (column == view.columns.end())
            {
                throw std::runtime_error(fmt::format("Cannot find the columnd id {}", kLastConnectedSymbol));
            }
            const auto& times = view.data->columns(column->second).val_time_date();
            if (row >= static_cast<std::size_t>(times.size()))
            {
                throw std::runtime_error("Not a time field");
            }
            // A computer that never connected has a last connection in year 0.
            computer.connected = times[static_cast<int>(row)].year() != 0;
            rows.push_back(std::move(computer));
        }
        return rows;
    };

    std::vector<ReportComputer> candidates;
    for (auto& computer : readComputers(groupUuid, "ServerStaticGroupsModule::DeduplicateComputers"))
    {
        // The list counts only when `allComputers` is false. A listed computer outside the group
        // has no effect, because the report returned no row for it.
        if (allComputers || computers.count(computer.uuid) != 0)
        {
            candidates.push_back(std::move(computer));
        }
    }
    StaticGroupsLog()->info("{} computers need to be checked against all connected computers",
                            candidates.size());

    // A multimap, since several connected computers may share a name and all of them have to be
    // considered.
    std::multimap<std::string, ReportComputer, CaseInsensitiveLess> connected;
    for (auto& computer :
         readComputers(kRootGroup, "ServerStaticGroupsModule::DeduplicateComputers:re-checked"))
    {
        // Computers that never connected are left out, so two of them with the same name are not
        // duplicates of each other and both stay.
        if (computer.connected)
        {
            // Copied before the record is moved into the map, so the key does not depend on a
            // moved-from string.
            std::string name = computer.name;
            connected.emplace(std::move(name), std::move(computer));
        }
    }

    std::vector<IStaticGroupsManagementMapper::StaticObjectIdentification> removals;
    std::vector<IStaticGroupsManagementMapper::StaticObjectIdentification> moves;
    std::vector<IStaticGroupsManagementMapper::Uuid> targets;
    std::set<std::string, CaseInsensitiveLess> processed;
    for (const auto& candidate : candidates)
    {
        // A candidate in this group is neither removed nor allowed to make the group a target for
        // moves.
        if (candidate.group == kLostAndFoundGroup)
        {
            continue;
        }
        const auto [first, last] = connected.equal_range(candidate.name);
        // No connected computer bears the name, so the candidate stays where it is.
        if (first == last)
        {
            processed.insert(candidate.name);
            continue;
        }
        // Stands before the check for processed names so that each unconnected duplicate is
        // removed, not just the first of its name.
        if (!candidate.connected)
        {
            removals.push_back(Identification(candidate.uuid));
        }
        // Only the first candidate of a name sets the target. Say PC1 in group A and pc1 in group
        // B never connected, and a connected PC1 sits in group C: both candidates are removed, and
        // the connected one moves to A only.
        if (!processed.insert(candidate.name).second)
        {
            continue;
        }
        // The connected computers of the name gather in the group of its
        // first candidate.
        for (auto record = first; record != last; ++record)
        {
            // Passes over the candidate itself and computers already in the target group, which
            // need no move.
            if (record->second.uuid == candidate.uuid || record->second.group == candidate.group)
            {
                continue;
            }
            // `moves` and `targets` belong together by index, so an entry must be added to both or
            // to neither.
            moves.push_back(Identification(record->second.uuid));
            targets.emplace_back().set_uuid(candidate.group);
        }
    }

    const std::string user = Brix::Common::Security::CUserContext::GetCurrent()->GetUserUuid();
    StaticGroupsLog()->info("Removing {} duplicated unmanaged computers", removals.size());
    // Removal comes before moving, so the unconnected namesakes are gone when the connected
    // computers arrive. With nothing to remove the store is not called, and the same holds for
    // moves.
    if (!removals.empty())
    {
        m_groupsStore->RemoveComputer(&auditLog, user, removals, true);
    }
    StaticGroupsLog()->info("Moving {} duplicated managed computers", moves.size());
    if (!moves.empty())
    {
        std::vector<IStaticGroupsManagementMapper::StaticObjectIdentification> moved;
        m_groupsStore->MoveComputer(&auditLog, user, moves, targets, moved, 1);
    }
}

}  // namespace Brix::StaticGroups::Server
