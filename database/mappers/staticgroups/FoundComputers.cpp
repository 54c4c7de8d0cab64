#include <boost/asio/ip/address.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/mappers/staticgroups/GroupLocation.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr std::size_t kFoundComputersPerTransaction = 100;
constexpr const char* kFoundWorkName = "StaticGroupsManagementMapper::CreateFoundComputer";
constexpr std::int64_t kCreatedInGroupDetail = 0x100000405;
constexpr std::int64_t kCreatedInLostAndFoundDetail = 0x10000040b;
constexpr std::int64_t kReplacedDetail = 0x100000409;

/// The write frame of found computers, which a deduplication interrupts:
/// the callback runs with neither the modifier nor the work open.
class CFoundComputerFrame
{
public:
    CFoundComputerFrame(CStaticGroupsManagementMapper& mapper, Brix::Common::Module::IAuditLog* audit)
        : m_mapper(mapper), m_audit(audit)
    {
    }
    ~CFoundComputerFrame() { Close(); }

    void Open(const char* operation)
    {
        modifier.emplace(m_mapper.GetHierarchy(), operation);
        work.emplace(m_mapper.GetDatabaseType(), m_mapper.GetPool(), kFoundWorkName,
                     &m_mapper.GetChangesMapper(), m_audit);
        modifier->RegisterInTransaction(*work);
    }
    void CommitAndClose()
    {
        work->Commit();
        Close();
    }

    std::optional<CHierarchyMap::CUniqueModifier> modifier;
    std::optional<CTransactionWork> work;

private:
    /// The work goes first (rolled back unless committed), then the modifier.
    void Close()
    {
        work.reset();
        modifier.reset();
    }

    CStaticGroupsManagementMapper& m_mapper;
    Brix::Common::Module::IAuditLog* m_audit;
};

bool IsIpAddress(const std::string& text)
{
    boost::system::error_code error;
    boost::asio::ip::make_address(text, error);
    return !error;
}

/// The first of the duplicates that is not in the lost and found group, or
/// the last one when all are; empty when none of them is known any more.
std::shared_ptr<CComputer> ChooseDuplicate(const CHierarchyMap::CUniqueModifier& modifier,
                                           const std::vector<std::string>& duplicates)
{
    const auto lostAndFound = ParseUuidText(CStaticGroupsManagementMapper::kLostAndFoundGroup);
    std::shared_ptr<CComputer> chosen;
    for (const auto& uuid : duplicates)
    {
        auto computer = modifier.GetComputer(uuid);
        if (!computer)
            continue;
        chosen = computer;
        if (computer->parent_uuid != lostAndFound)
            break;
    }
    return chosen;
}

/// Where a found computer goes and whether it is compared with the known
/// computers: a requested group that exists takes it unless the group is
/// bound to a location of another kind than a customer, a site or a company;
/// every other computer goes to the lost and found group, and only those
/// without a usable requested group are compared.
struct FoundTarget
{
    std::string group = CStaticGroupsManagementMapper::kLostAndFoundGroup;
    bool deduplicate = true;
};

FoundTarget TargetOf(CFoundComputerFrame& frame, const std::string& requested)
{
    FoundTarget target;
    if (requested.empty() || requested == CStaticGroupsManagementMapper::kLostAndFoundGroup ||
        !frame.modifier->GetGroup(requested))
        return target;
    target.deduplicate = false;
    const auto location = GetLocationTypeOfStaticGroup(*frame.work, requested);
    if (!location || *location == kMspCustomerLocation || *location == kSiteLocation ||
        *location == kCompanyLocation)
        target.group = requested;
    return target;
}

void CreateOneFoundComputer(Brix::Common::Module::IAuditLog* audit,
                            const CStaticGroupsManagementMapper::FoundComputer& found,
                            const CStaticGroupsManagementMapper::NameResolver& resolver,
                            const CStaticGroupsManagementMapper::DeduplicationCallback& deduplication,
                            CFoundComputerFrame& frame)
{
    using Mapper = CStaticGroupsManagementMapper;
    const std::string& uuid = found.computerUuid.uuid();
    if (frame.modifier->GetComputer(uuid))
        return;
    const std::string name = IsIpAddress(found.name) ? resolver(found.name) : found.name;
    OpenComputerEntry(audit, uuid, Mapper::kCreateAction);
    const FoundTarget target = TargetOf(frame, found.parentGroupUuid.uuid());

    std::vector<std::string> duplicates;
    bool replace = false;
    if (target.deduplicate)
    {
        std::set<std::string> candidates;
        frame.modifier->FindComputersByName(name, candidates);
        frame.modifier->FindComputersByName(name.substr(0, name.find('.')), candidates);
        if (!candidates.empty())
        {
            // The callback may take its time: nothing is held while it runs.
            frame.CommitAndClose();
            replace = deduplication(candidates, duplicates);
            frame.Open("Create found computers - deduplication");
        }
    }

    auto computer = std::make_shared<CComputer>();
    computer->uuid = ParseUuidText(uuid);
    computer->guard = 0;
    computer->computer_type = found.computerType;
    const auto chosen = ChooseDuplicate(*frame.modifier, duplicates);
    if (!chosen)
    {
        computer->parent_uuid = ParseUuidText(target.group);
        // A computer found again keeps what its stored row says of it.
        CComputer stored;
        if (stored.Load(*frame.work, computer->uuid, true))
        {
            computer->computer_name = stored.computer_name;
            computer->computer_comment = stored.computer_comment;
        }
        else
        {
            computer->computer_name = name;
            computer->computer_comment = found.description;
        }
        if (target.group == Mapper::kLostAndFoundGroup)
            AddComputerDetail(audit, kCreatedInLostAndFoundDetail, {computer->computer_name});
        else
            AddComputerDetail(
                audit, kCreatedInGroupDetail,
                {computer->computer_name, ModifierGroupPath(*frame.modifier, computer->parent_uuid)});
    }
    else
    {
        computer->parent_uuid = chosen->parent_uuid;
        computer->computer_name = chosen->computer_name;
        computer->computer_comment = chosen->computer_comment;
        const std::string chosenPath = ModifierGroupPath(*frame.modifier, chosen->parent_uuid);
        if (replace)
        {
            AddComputerDetail(
                audit, kReplacedDetail,
                {chosen->computer_name,
                 ModifierGroupPath(*frame.modifier, ParseUuidText(Mapper::kLostAndFoundGroup)), chosenPath});
            frame.modifier->RemoveComputer(chosen);
            chosen->Store(*frame.work, Mapper::kSystemUser, -1);
        }
        else
            AddComputerDetail(audit, kCreatedInGroupDetail, {chosen->computer_name, chosenPath});
    }
    std::vector<std::string> sameName;
    frame.modifier->CreateComputer(*frame.work, Mapper::kSystemUser, computer,
                                   Brix::Common::DataDefinition::Computer::DUPLICATE, sameName);
}

}  // namespace

void CStaticGroupsManagementMapper::CreateFoundComputer(IAuditLog* audit, const FoundComputers& computers,
                                                        const NameResolver& resolver,
                                                        const DeduplicationCallback& deduplication)
{
    for (std::size_t chunkStart = 0; chunkStart < computers.size();
         chunkStart += kFoundComputersPerTransaction)
    {
        const std::size_t chunkEnd = std::min(computers.size(), chunkStart + kFoundComputersPerTransaction);
        // A repeated attempt starts at the chunk's first entry; the entries
        // committed before a deduplication are known by then and skipped.
        ExecuteWithTransactionRetry(m_databaseType,
                                    [&]
                                    {
                                        CFoundComputerFrame frame(*this, audit);
                                        frame.Open("Create found computers");
                                        for (std::size_t index = chunkStart; index < chunkEnd; ++index)
                                            CreateOneFoundComputer(audit, computers[index], resolver,
                                                                   deduplication, frame);
                                        frame.CommitAndClose();
                                    });
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
