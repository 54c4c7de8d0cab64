#pragma once
// The static groups module: reads, creates, modifies, moves, mutes, renames,
// removes, imports and exports computers and static groups through the groups
// store, places newly detected computers, mirrors outside directories into
// static groups and runs the server tasks of this area.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "kernel/module/CommonModule.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/ServerTaskTraceLog.h"

namespace Brix::Common::Kernel
{
class IServerConfigurationResource;
class IConfigEngineModuleResource;
class ITranslatorResource;
}  // namespace Brix::Common::Kernel

namespace Products::Common::TLS
{
class IInstance;
}

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
class IAuditLog;
}  // namespace Brix::Common::Module

namespace Brix::Common::Database
{
class IStaticGroupsManagementMapper;
class IKeyValueAccessMapper;
struct CSynchronizationGroup;
}  // namespace Brix::Common::Database

namespace Brix::Common::Message::Logs
{
class CEventLogPersisted;
}

namespace Brix::StaticGroups::Server
{

/// The verdict of the security module on an HTTPS server's certificate
/// chain.
struct CChainCheckResult
{
    bool trusted = false;
    std::string text;
};

/// Asks whether a host's certificate chain (DER certificates, leaf first,
/// concatenated as the client received them) is trusted.
using ChainVerifier =
    std::function<CChainCheckResult(const std::string& host, std::vector<std::uint8_t>&& chain)>;

/// A computer that an agent or another source announced, waiting in the
/// found-computer batch until the batch is created.
struct CFoundComputer
{
    std::string uuid;
    /// The group of its initial static group token or the lost-and-found
    /// group.
    std::string groupUuid;
    /// Lower case.
    std::string name;
};

/// The module's handlers run on three function-call processors: requests
/// (rows 1-18 of its binding table), found computers (19-20) and server
/// tasks (21-23), each one message at a time. Handlers catch nothing: the
/// binder answers a failure with an error reply and writes the audit entries
/// with the outcome.
class CServerStaticGroupsModule : public Brix::Common::Module::CCommonModule
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    template <class T>
    using Ptr = std::shared_ptr<T>;

    // Audit labels of the entries the handlers start.
    static constexpr std::uint64_t kStaticGroupDomain = 0x0710000000000451;
    static constexpr std::uint64_t kComputerDomain = 0x0710000000000452;
    static constexpr std::uint64_t kCreateAction = 0x0710000000000447;
    static constexpr std::uint64_t kModifyAction = 0x0710000000000449;
    static constexpr std::uint64_t kMoveAction = 0x071000000000044A;
    static constexpr std::uint64_t kRemoveAction = 0x071000000000044B;
    static constexpr std::uint64_t kSynchronizeAction = 0x071000000000044C;
    static constexpr std::uint64_t kExportAction = 0x07100000000009F3;
    static constexpr std::uint64_t kImportAction = 0x07100000000009F4;

    /// How long the module waits for the answer of a request it sends.
    static constexpr unsigned kRequestTimeoutSeconds = 65;
    static constexpr const char* kDeduplicationSettingKey = "cloud-static-groups-deduplication-allowed";

    CServerStaticGroupsModule();
    ~CServerStaticGroupsModule() override;

    std::string GetName() const override { return "CServerStaticGroupsModule"; }

    // ---- Requests: computer and group modifications (ModificationHandlers.cpp) ----
    Ptr<Brix::Common::Message::StaticGroups::CExportComputersResponse> ExportComputers(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CExportComputersRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CModifyComputerResponse> ModifyComputer(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::StaticGroups::CModifyComputerRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CMuteComputerResponse> MuteComputer(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::StaticGroups::CMuteComputerRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CModifyStaticGroupResponse> ModifyStaticGroup(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CModifyStaticGroupRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CMoveComputerResponse> MoveComputer(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::StaticGroups::CMoveComputerRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CRenameComputersResponse> RenameComputers(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CRenameComputersRequest>& request);

    // ---- Requests: static groups and reset (StaticGroupHandlers.cpp) ----
    Ptr<Brix::Common::Message::StaticGroups::CCreateStaticGroupResponse> CreateStaticGroup(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CCreateStaticGroupRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CGetStaticGroupResponse> GetStaticGroup(
        const Ptr<Brix::Common::Message::StaticGroups::CGetStaticGroupRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CMoveStaticGroupResponse> MoveStaticGroup(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CMoveStaticGroupRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CResetStaticGroupsResponse> ResetStaticGroups(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CResetStaticGroupsRequest>& request);

    // ---- Requests: computers (ComputerHandlers.cpp) ----
    Ptr<Brix::Common::Message::StaticGroups::CCreateComputersResponse> CreateComputers(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CCreateComputersRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CGetComputerResponse> GetComputer(
        const Ptr<Brix::Common::Message::StaticGroups::CGetComputerRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CRemoveComputerResponse> RemoveComputer(
        IAuditLog& auditLog, const Ptr<Brix::Common::Message::StaticGroups::CRemoveComputerRequest>& request);

    // ---- Requests: group removal and computer import (RemovalAndImportHandlers.cpp) ----
    Ptr<Brix::Common::Message::StaticGroups::CRemoveStaticGroupResponse> RemoveStaticGroup(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CRemoveStaticGroupRequest>& request);
    Ptr<Brix::Common::Message::StaticGroups::CImportComputersResponse> ImportComputers(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CImportComputersRequest>& request);

    // ---- Requests: outside directories (SynchronizationHandlers.cpp) ----
    Ptr<Brix::Common::Message::StaticGroups::CListSynchronizationNodesResponse> ListSynchronizationNodes(
        const Ptr<Brix::Common::Message::StaticGroups::CListSynchronizationNodesRequest>& request);

    // ---- Connecting computers (ConnectingComputers.cpp) ----
    /// Adds the computer of a persisted connection record to the cache.
    void OnEventLogPersisted(const Ptr<Brix::Common::Message::Logs::CEventLogPersisted>& message);
    /// Which of the request's computers have connected at least once.
    Ptr<Brix::Common::Message::StaticGroups::CGetConnectingComputersResponse> GetConnectingComputers(
        const Ptr<Brix::Common::Message::StaticGroups::CGetConnectingComputersRequest>& request);

    // ---- Found computers (FoundComputerHandlers.cpp) ----
    void NewComputerDetected(IAuditLog& auditLog,
                             const Ptr<Brix::Common::Message::StaticGroups::CNewComputerDetected>& message);
    void CreateFoundComputers(IAuditLog& auditLog,
                              const Ptr<Brix::Common::Message::StaticGroups::CCreateFoundComputers>& message);
    /// The store's question for a found computer that looks like the stored
    /// `candidates`: `duplicates` receives the candidates to replace by it;
    /// true when they are to be replaced (see FoundComputerHandlers.cpp).
    bool CheckFoundComputerPairing(const std::set<std::string>& candidates,
                                   std::vector<std::string>& duplicates);

    // ---- Server tasks (SynchronizationHandlers.cpp, RenameComputersTask.cpp,
    // DeleteNotConnectingComputersTask.cpp) ----
    void StaticGroupThirdPartyResourceSynchronization(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CStaticGroupThirdPartyResourceSynchronization>&
            message);
    void RenameComputersTask(IAuditLog& auditLog,
                             const Ptr<Brix::Common::Message::StaticGroups::CRenameComputers>& message);
    void DeleteNotConnectingComputersTask(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CDeleteNotConnectingComputers>& message);

    // ---- Helpers ----
    /// Removes the computers of the group that never connected and share
    /// their name (in any letter case) with a connected computer, and moves
    /// the connected computers of that name into the group; the group's
    /// computers are all (`allComputers`) or those of `computers` that are
    /// in it. Works on two connection reports; nothing in lost-and-found is
    /// touched (Deduplication.cpp). Failures are exceptions.
    void DeduplicateComputers(IAuditLog& auditLog, const std::string& groupUuid, bool allComputers,
                              const std::set<std::string>& computers);
    /// The computer's full DNS name from the system resolver, or `name`
    /// when it cannot be told (FullDnsName.cpp). With `verify` the reverse
    /// name must lead back to `name`. Never fails but on a failed lock.
    std::string ResolveFullDnsName(const std::string& name, bool verify);
    /// The check of an HTTPS server's certificate chain by the security
    /// module, for the virtual-machine inventory client (ChainVerifier.cpp).
    /// Refers to the module; callable on any thread while it exists.
    ChainVerifier GetChainVerifyier();

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

    // ---- Synchronisation sources (SynchronizationHandlers.cpp) ----
    // Each reads its outside directory into a tree, mirrors the tree into the
    // task's static group and writes one failure trace record before it
    // rethrows.
    void ActiveDirectorySynchronization(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CStaticGroupThirdPartyResourceSynchronization>&
            message);
    void WindowsNetworkSynchronization(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CStaticGroupThirdPartyResourceSynchronization>&
            message);
    void VMWareSynchronization(
        IAuditLog& auditLog,
        const Ptr<Brix::Common::Message::StaticGroups::CStaticGroupThirdPartyResourceSynchronization>&
            message);
    /// The steps every source ends with: logs `logText` with the group, hands
    /// the tree to the groups store and deduplicates when collisions move.
    void FinishSynchronization(
        IAuditLog& auditLog,
        const Brix::Common::Message::StaticGroups::CStaticGroupThirdPartyResourceSynchronization& message,
        const std::shared_ptr<Brix::Common::Database::CSynchronizationGroup>& tree, std::int32_t uuidKeyed,
        std::int32_t displayNameComments, const char* logText);
    /// Sends one trace record of the task's run on the bus.
    void SendTaskTrace(const Brix::Common::Message::CTask& task, std::uint64_t messageCode,
                       const std::string& trace, Brix::Common::Message::Logs::ServerTaskStatus status,
                       std::int64_t severity);

    /// Fills the connecting-computers cache from the reports module the
    /// first time it is needed; the caller holds the main mutex. A failed
    /// report leaves the cache unfilled for the next caller.
    void InitializeConnectedComputersCacheIfNecessary();

    std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> m_groupsStore;
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> m_serverConfiguration;
    std::shared_ptr<Products::Common::TLS::IInstance> m_tlsProvider;

    /// Guards the connecting-computers cache and the found-computer batch.
    std::mutex m_mainMutex;
    bool m_cacheFilled = false;
    std::set<std::string> m_connectingComputers;
    /// Serialises name resolution.
    std::mutex m_resolutionMutex;
    boost::asio::io_context m_resolutionContext;
    bool m_batchScheduled = false;
    std::vector<CFoundComputer> m_pendingFoundComputers;

private:
    // Generated from the binding table (data/static-groups-bindings.tsv)
    // with the enabled handlers (data/enabled-handlers.txt).
    void RegisterBindings(Brix::Common::Module::CFunctionCallMessageProcessor& request,
                          Brix::Common::Module::CFunctionCallMessageProcessor& foundComputer,
                          Brix::Common::Module::CFunctionCallMessageProcessor& task);

    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_requestProcessor;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_foundComputerProcessor;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_taskProcessor;
    std::shared_ptr<Brix::Common::Kernel::ITranslatorResource> m_translator;
    std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> m_configEngine;
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> m_keyValueStore;
};

}  // namespace Brix::StaticGroups::Server
