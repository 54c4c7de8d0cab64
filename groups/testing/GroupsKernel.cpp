/*
 * Builds a kernel for group tests in two phases. The constructor only fills the seed, the response
 * types and the resources; Start then runs the security kernel, adds the object rows, builds the
 * access lists and starts both group modules, in that order. Afterwards requests go through the
 * kernel's asking module under a user context that is cached per user, and that module's received
 * messages supply the audit entries. Group identifiers and numbers are shared between the seed and
 * the rows written by Start, so they have to match.
 */
#include "groups/testing/GroupsKernel.h"

#include <boost/uuid/string_generator.hpp>
#include <cstdio>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/security/SecurityManagementMapper.h"
#include "database/testing/Statements.h"
#include "groups/dynamic/GroupevalModule.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/testing/NoTranslator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/AuditLog.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/tls/TLSProviderResource.h"
#include "messages/catalogue/Groupeval.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Testing
{

namespace
{

namespace Msg = Brix::Common::Message;
using LogPtr = std::shared_ptr<Msg::Logs::CEventLogReceived>;

// The object types mark both the placements in the seed and the rows that Start writes.
constexpr int kStaticGroupObjectType = 10;
constexpr int kComputerObjectType = 11;
// Used twice for each group: in the seed, and again in Start for its static object row. A changed
// number must reach both places, which is why it is named here.
constexpr int kSubGroupId = 2;
constexpr int kLostAndFoundGroupId = 3;

// Parses the textual identifiers of the header; string_generator throws on malformed text, so a
// mistyped constant ends the setup at once.
CAccessSeed::Uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

// The reader's permission set (32) reads the root group's tree and every
// access type but the audit log's (46), and may write nothing.
void AddGroupsSeed(CAccessSeed& seed)
{
    // Both groups get the root as parent, once in the group row and once in the placement, so the
    // two records describe the same tree.
    const auto root = U(CGroupsKernel::kRootGroup);
    const auto sub = U(CGroupsKernel::kSubGroup);
    seed.staticGroups.push_back({kSubGroupId, sub, root, 1, "Sub"});
    seed.placements.push_back({kSubGroupId, sub, kStaticGroupObjectType, 1, 1, root});
    const auto lostAndFound = U(CGroupsKernel::kLostAndFoundGroup);
    seed.staticGroups.push_back({kLostAndFoundGroupId, lostAndFound, root, 1, "Lost and found"});
    seed.placements.push_back({kLostAndFoundGroupId, lostAndFound, kStaticGroupObjectType, 1, 1, root});
    AddReaderSeed(seed, CGroupsKernel::kReader);
    for (const int number : {0,  1,  2,  3,  8,  9,  10, 11, 12, 14, 17, 18, 19, 20, 21,
                             22, 31, 32, 34, 35, 38, 39, 40, 41, 43, 44, 45, 47, 48, 50})
    {
        // Only the first of the three flags is set, which keeps the reader to reading.
        seed.permissionSetRows.push_back({32, U(CSecurityKernel::AccessType(number)), true, false, false});
    }
    AddRootComputersSeed(seed, {CGroupsKernel::kComputer1, CGroupsKernel::kComputer2});
}

// Every answer of both modules that a test may wait for.
std::vector<Brix::Common::Kernel::MessageType> GroupsResponses()
{
    namespace G = Msg::Groupeval;
    namespace S = Msg::StaticGroups;
    // The constructor appends these to the kernel's response types. A new response class that
    // tests are to wait for needs its entry here.
    return {G::CCreateDynamicGroupResponse::GetClassType(),
            G::CCreateDynamicGroupTemplateResponse::GetClassType(),
            G::CGetDynamicGroupTemplateResponse::GetClassType(),
            G::CGetDynamicGroupResponse::GetClassType(),
            G::CModifyDynamicGroupResponse::GetClassType(),
            G::CModifyDynamicGroupTemplateResponse::GetClassType(),
            G::CMoveDynamicGroupResponse::GetClassType(),
            G::CRemoveDynamicGroupResponse::GetClassType(),
            G::CRemoveDynamicGroupTemplateResponse::GetClassType(),
            G::CExportDynamicGroupTemplatesResponse::GetClassType(),
            G::CImportDynamicGroupTemplatesResponse::GetClassType(),
            G::CGetDGTemplateDiffResponse::GetClassType(),
            S::CCreateComputersResponse::GetClassType(),
            S::CCreateStaticGroupResponse::GetClassType(),
            S::CExportComputersResponse::GetClassType(),
            S::CGetComputerResponse::GetClassType(),
            S::CGetStaticGroupResponse::GetClassType(),
            S::CImportComputersResponse::GetClassType(),
            S::CModifyComputerResponse::GetClassType(),
            S::CMuteComputerResponse::GetClassType(),
            S::CModifyStaticGroupResponse::GetClassType(),
            S::CMoveComputerResponse::GetClassType(),
            S::CMoveStaticGroupResponse::GetClassType(),
            S::CRemoveComputerResponse::GetClassType(),
            S::CRemoveStaticGroupResponse::GetClassType(),
            S::CListSynchronizationNodesResponse::GetClassType(),
            S::CGetConnectingComputersResponse::GetClassType(),
            S::CResetStaticGroupsResponse::GetClassType(),
            S::CRenameComputersResponse::GetClassType()};
}

}  // namespace

// The identifier is read from a test install configuration on the first call and kept in a
// function-local static, so later calls return the same string and the reference stays valid.
const std::string& CGroupsKernel::ProductInstanceId()
{
    static const std::string id = CTestInstallConfiguration("/tmp/").GetProductInstanceID();
    return id;
}

CGroupsKernel::CGroupsKernel()
{
    // Keeps the security module itself from starting; Start therefore has to build the access
    // lists on its own.
    kernel.startModule = false;
    AddGroupsSeed(kernel.seed);
    for (const auto type : GroupsResponses())
    {
        // Appended, not assigned, so response types the security kernel already lists are kept.
        kernel.responses.push_back(type);
    }
    // The static groups module holds a TLS provider and a translator; the
    // tests here use neither.
    kernel.collection->AddResource(std::make_shared<Brix::Kernel::Common::TLSProviderResource>(nullptr),
                                   false);
    kernel.collection->AddResource(std::make_shared<CNoTranslator>(), false);
}

// Stops the modules in the reverse order of Start. The kernel member is still alive while this
// body runs, because members are destroyed only after it, so the modules can still reach the
// kernel as they stop.
CGroupsKernel::~CGroupsKernel()
{
    StopAndRelease(staticGroups);
    StopAndRelease(dynamicGroups);
}

// The order matters: the kernel's start comes before the statements run on its database, the rows
// before the access lists, and the access lists before the modules whose stores check rights
// against them.
void CGroupsKernel::Start()
{
    kernel.Start();
    // Groups and computers are static objects with an identifier and a
    // version.
    std::vector<std::string> statements;
    AddStaticObjectRows(statements, kSubGroup, kSubGroupId, kStaticGroupObjectType, 1);
    AddStaticObjectRows(statements, kLostAndFoundGroup, kLostAndFoundGroupId, kStaticGroupObjectType, 1);
    // The computers are numbered in the order of the list: kComputer1 gets 101 and kComputer2 gets
    // 102.
    int id = 101;
    for (const char* computer : {kComputer1, kComputer2})
    {
        AddStaticObjectRows(statements, computer, id++, kComputerObjectType, 1);
    }
    // All rows are collected first and executed in one call, before InitializeAcl runs.
    ExecuteStatements(kernel.ConnectionString(), statements);

    // The stores check every right against the objects' access lists, which
    // the security module builds when it starts.
    std::dynamic_pointer_cast<Brix::Common::Database::ISecurityManagementMapper>(
        kernel.DatabaseResource()->GetMapper(Brix::Common::Database::ISecurityManagementMapper::kMapperType))
        ->InitializeAcl();

    // Both modules are initialized with the same resource collection, and each is initialized
    // before it is started.
    dynamicGroups = std::make_shared<Brix::Groupeval::Server::CGroupevalModule>();
    dynamicGroups->Initialize(kernel.collection);
    dynamicGroups->Start();
    staticGroups = std::make_shared<Brix::StaticGroups::Server::CServerStaticGroupsModule>();
    staticGroups->Initialize(kernel.collection);
    staticGroups->Start();
}

// Searches the cached pairs one by one and creates a context only for a user not seen before. Two
// requests by the same user thus run under the same context object.
Brix::Common::Security::CUserContextPtr CGroupsKernel::Context(const std::string& user)
{
    for (const auto& [uuid, context] : m_contexts)
    {
        if (uuid == user)
        {
            return context;
        }
    }
    m_contexts.emplace_back(user, kernel.ContextOf(user));
    return m_contexts.back().second;
}

// Sends under the given user's context by swapping the current one for the length of the request.
// The context is fetched before the swap, so a failure to create it leaves the current context
// untouched.
std::shared_ptr<Brix::Common::Module::CResponse> CGroupsKernel::AskAny(
    const std::shared_ptr<Brix::Common::Module::CRequest>& request, const std::string& user,
    unsigned timeoutSeconds)
{
    const auto context = Context(user);
    const auto previous = Brix::Common::Security::CUserContext::GetCurrent();
    Brix::Common::Security::CUserContext::SetCurrent(context);
    try
    {
        auto response = kernel.asker->SendRequest(request, timeoutSeconds);
        Brix::Common::Security::CUserContext::SetCurrent(previous);
        return response;
    }
    catch (...)
    {
        // Restores the caller's context on failure too; otherwise later code would go on under the
        // test user. The exception then travels on unchanged.
        Brix::Common::Security::CUserContext::SetCurrent(previous);
        throw;
    }
}

void CGroupsKernel::Post(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message,
                         const std::string& user)
{
    kernel.Post(message, Context(user));
}

// Picks from the received event log messages those that carry an audit domain symbol; other event
// log entries share the message class and are skipped.
std::vector<LogPtr> CGroupsKernel::AuditEntries()
{
    std::vector<LogPtr> entries;
    for (const auto& message : kernel.asker->Received(Msg::Logs::CEventLogReceived::GetClassType()))
    {
        auto entry = std::dynamic_pointer_cast<Msg::Logs::CEventLogReceived>(message);
        if (entry && entry->GetSymbolContainer()->Contains(Brix::Common::Module::AuditSymbols::Domain))
        {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// Needs the database resource, so it is meant for use after Start; the cast yields null if the
// mapper is of another class.
std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> CGroupsKernel::StaticGroupsStore()
{
    return std::dynamic_pointer_cast<Brix::Common::Database::IStaticGroupsManagementMapper>(
        kernel.DatabaseResource()->GetMapper(
            static_cast<std::int32_t>(Brix::Common::Database::MapperType::StaticGroupsManagementMapper)));
}

// Gives tests a compact line to compare, made of resource identifiers and not of translated texts.
std::string AuditText(const Msg::Logs::CEventLogReceived& entry)
{
    namespace Audit = Brix::Common::Module::AuditSymbols;
    const auto& symbols = *entry.GetSymbolContainer();
    const auto label = [&symbols](std::int32_t symbol)
    {
        // Room for the longest label: "0x", sixteen digits of a 64-bit value and the terminator
        // make 19 characters. A value of 26 comes out as "0x1a".
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx",
                      static_cast<unsigned long long>(symbols.GetResourceId(symbol)));
        return std::string(text);
    };
    std::string text = label(Audit::Domain) + " " + label(Audit::Action) + " " + label(Audit::Result);
    // The target is optional; without it the line ends after the result, with no trailing space.
    if (symbols.Contains(Audit::Target))
    {
        text += " " + symbols.GetUuid(Audit::Target).uuid();
    }
    return text;
}

}  // namespace Brix::Testing
