// Computers that agents and other sources announce: queued in the group of
// their initial static group token or in the lost-and-found group, then
// created in one batch when the scheduler hands the batch message back.
#include <locale>
#include <stdexcept>
#include <utility>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/StaticGroupsLog.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Scheduler.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Database::IStaticGroupsManagementMapper;

namespace
{

constexpr const char* kLostAndFoundGroup = "00000000-0000-0000-7001-000000000002";
// The scheduler's sleep before the batch is created: computers detected
// meanwhile join the same batch.
constexpr std::uint32_t kBatchSleepTime = 1;
constexpr std::int32_t kServerApplication = 3;

// Changes its own copy, one char at a time, by the global locale in force at the call. Characters
// of several bytes are therefore not lowered as a unit.
std::string ToLower(std::string text)
{
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    ctype.tolower(text.data(), text.data() + text.size());
    return text;
}

}  // namespace

// Only queues the computer; nothing is created until CreateFoundComputers runs. The first computer
// queued while no batch is pending also starts the sleep.
void CServerStaticGroupsModule::NewComputerDetected(
    IAuditLog&, const Ptr<Msg::StaticGroups::CNewComputerDetected>& message)
{
    const Msg::StaticGroups::CNewComputerDetected& detected = *message;
    const auto& preferred = detected.GetPreferredComputerName();
    // A preferred name wins whenever it is present, even if it is empty.
    const std::string name = ToLower(preferred ? *preferred : detected.GetComputerName());

    std::string group;
    const auto& token = detected.GetInitialStaticGroupToken();
    // Without a token the store is not asked. If it rejects the token, whatever it left in `group`
    // is overwritten below.
    if (token && m_groupsStore->ExtractStaticGroupToken(*token, group))
    {
        StaticGroupsLog()->info("Creating found computer '{}' in group {} if possible", name, group);
    }
    else
    {
        if (token)
        {
            // The token is a credential: only its digest goes to the log.
            StaticGroupsLog()->error("Received invalid initial static group token: '{}' for computer {}",
                                     Brix::Common::Replication::ComputeSha256HexText(*token), name);
        }
        group = kLostAndFoundGroup;
        StaticGroupsLog()->info("Creating found computer '{}' in lost and found static group", name);
    }
    // A computer announced twice before the batch runs is queued twice; the records are not merged
    // here.
    m_pendingFoundComputers.push_back({detected.GetComputerUuid().uuid(), group, name});

    // One sleep at a time is enough, since the batch takes the whole queue: three computers
    // detected during the sleep give one batch of three records.
    if (m_batchScheduled)
    {
        return;
    }
    auto batch = std::make_shared<Msg::StaticGroups::CCreateFoundComputers>();
    batch->SetReadOnly();
    auto sleep = std::make_shared<Msg::Scheduler::CRegisterSleepEvent>();
    sleep->SetSleepTime(kBatchSleepTime);
    sleep->SetUserData(batch);
    sleep->SetReadOnly();
    SendMessage(sleep);
    // Set after the send, so if sending throws, the record stays queued and the next detection
    // tries to schedule again.
    m_batchScheduled = true;
}

void CServerStaticGroupsModule::CreateFoundComputers(IAuditLog& auditLog,
                                                     const Ptr<Msg::StaticGroups::CCreateFoundComputers>&)
{
    // Cleared before anything can fail. If it were still set after a failed store call, no later
    // detection would schedule a batch and the queued records would be stuck.
    m_batchScheduled = false;
    Brix::Common::Security::CUserContext::SetCurrent(std::make_shared<Brix::Common::Security::CUserContext>(
        std::make_shared<Brix::Common::Security::CSystemUser>()));

    IStaticGroupsManagementMapper::FoundComputers computers;
    computers.reserve(m_pendingFoundComputers.size());
    {
        // Marks the computers of this batch as connecting before CheckFoundComputerPairing looks
        // them up. The lock ends with this block because that callback takes the same mutex during
        // the store call.
        std::lock_guard lock(m_mainMutex);
        for (const auto& pending : m_pendingFoundComputers)
        {
            m_connectingComputers.insert(pending.uuid);
        }
    }
    // The fields are copied, not moved out of the queue, because the records must still be whole
    // if the store throws.
    for (const auto& pending : m_pendingFoundComputers)
    {
        IStaticGroupsManagementMapper::FoundComputer computer;
        computer.computerUuid.set_uuid(pending.uuid);
        computer.parentGroupUuid.set_uuid(pending.groupUuid);
        computer.name = pending.name;
        computers.push_back(std::move(computer));
    }

    // A failing store leaves the records queued for the next batch.
    m_groupsStore->CreateFoundComputer(
        &auditLog, computers, [this](const std::string& name) { return ResolveFullDnsName(name, false); },
        [this](const std::set<std::string>& candidates, std::vector<std::string>& duplicates)
        { return CheckFoundComputerPairing(candidates, duplicates); });
    std::vector<CFoundComputer> done;
    // Reached only when the store has not thrown. Without emptying the queue here, the next batch
    // would submit the same computers again.
    done.swap(m_pendingFoundComputers);
}

// Returns false only when pairing is enabled, there is at least one candidate and all of them are
// connecting; `duplicates` then holds them all. Otherwise it returns true, with the candidates
// that are not connecting. With A and B as candidates and only A connecting, the result is true
// and `duplicates` is {B}.
bool CServerStaticGroupsModule::CheckFoundComputerPairing(const std::set<std::string>& candidates,
                                                          std::vector<std::string>& duplicates)
{
    std::lock_guard lock(m_mainMutex);
    InitializeConnectedComputersCacheIfNecessary();
    duplicates.clear();
    for (const auto& candidate : candidates)
    {
        if (m_connectingComputers.count(candidate) == 0)
        {
            duplicates.push_back(candidate);
        }
    }
    // Checked after the first pass, so `duplicates` may already be filled when this throws.
    if (GetInstallConfiguration()->GetProductType() != kServerApplication)
    {
        throw std::runtime_error("Unexpected application execution");
    }
    if (!m_serverConfiguration->IsAutomaticPairingEnabled() || !duplicates.empty())
    {
        return true;
    }
    // Every candidate has connected: pair with all of them.
    for (const auto& candidate : candidates)
    {
        if (m_connectingComputers.count(candidate) != 0)
        {
            duplicates.push_back(candidate);
        }
    }
    // `duplicates` was empty before the second pass, so this is true only for an empty candidate
    // set.
    return duplicates.empty();
}

}  // namespace Brix::StaticGroups::Server
