/*
 * Connects the module to the server at start-up: it fetches the resources and mappers the handlers
 * use, then subscribes for messages. Handlers are spread over three processors, for requests,
 * found computers and tasks, and each is subscribed for exactly the types registered in it.
 * Resources come first, so that no handler is subscribed before the members it relies on are set.
 */
#include "groups/static/ServerStaticGroupsModule.h"

#include <algorithm>
#include <stdexcept>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/interfaces/TLSProviderResource.h"
#include "kernel/interfaces/Translator.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/Security.h"
#include "messages/catalogue/TasksTriggers.h"
#include "messages/catalogue/Users.h"
#include "messages/catalogue/Utility.h"

namespace Brix::StaticGroups::Server
{

using Brix::Common::Kernel::ResourceType;
using Brix::Common::Module::CFunctionCallMessageProcessor;

namespace
{

// Subscribes `processor` for the types registered in it, in ascending order.
std::vector<Brix::Common::Kernel::MessageType> SortedTypes(const CFunctionCallMessageProcessor& processor)
{
    // Sorting makes the order of subscription independent of the order in which the processor
    // returns its types.
    auto types = processor.GetMessageTypes();
    std::sort(types.begin(), types.end());
    return types;
}

}  // namespace

CServerStaticGroupsModule::CServerStaticGroupsModule() = default;

// The members go in reverse order of declaration.
CServerStaticGroupsModule::~CServerStaticGroupsModule() = default;

void CServerStaticGroupsModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    namespace Kernel = Brix::Common::Kernel;
    m_serverConfiguration =
        resources->GetResourceAs<Kernel::IServerConfigurationResource>(ResourceType::ServerConfiguration);
    m_configEngine =
        resources->GetResourceAs<Kernel::IConfigEngineModuleResource>(ResourceType::ConfigEngine);
    m_tlsProvider =
        resources->GetResourceAs<Kernel::ITLSProviderResource>(ResourceType::TLSProvider)->GetInstance();
    {
        // The database resource is needed only to look up the mappers. The local pointer is
        // dropped at the end of this block, while the mappers stay held by the members.
        const auto database = resources->GetResourceAs<Kernel::IDatabaseResource>(ResourceType::Database);
        m_keyValueStore =
            std::dynamic_pointer_cast<Brix::Common::Database::IKeyValueAccessMapper>(database->GetMapper(
                static_cast<std::int32_t>(Brix::Common::Database::MapperType::KeyValueAccessMapper)));
        // The cast gives an empty pointer when the mapper has another interface. Throwing here
        // stops the initialization before anything is subscribed.
        if (!m_keyValueStore)
        {
            throw std::runtime_error(
                "CServerStaticGroupsModule::OnInitialize: Unable to retrieve key value access mapper.");
        }
        m_translator = resources->GetResourceAs<Kernel::ITranslatorResource>(ResourceType::Translator);
        // Every handler needs the store; one of another interface stays empty
        // and the handlers that reach it fail.
        m_groupsStore = std::dynamic_pointer_cast<Brix::Common::Database::IStaticGroupsManagementMapper>(
            database->GetMapper(
                static_cast<std::int32_t>(Brix::Common::Database::MapperType::StaticGroupsManagementMapper)));
    }

    m_requestProcessor = std::make_shared<CFunctionCallMessageProcessor>();
    m_foundComputerProcessor = std::make_shared<CFunctionCallMessageProcessor>();
    m_taskProcessor = std::make_shared<CFunctionCallMessageProcessor>();
    // Must run before the loop below, which reads the types to subscribe from the processors. A
    // processor still empty at that point would be skipped and its messages would not arrive.
    RegisterBindings(*m_requestProcessor, *m_foundComputerProcessor, *m_taskProcessor);
    // The list holds copies of the shared pointers, so the loop works on the same processor
    // objects as the members.
    for (const auto& processor : {m_requestProcessor, m_foundComputerProcessor, m_taskProcessor})
    {
        const auto types = SortedTypes(*processor);
        // A processor whose rows are all left out gets no thread.
        if (!types.empty())
        {
            SubscribeWithProcessor(types, processor);
        }
    }

    // The answers to the module's own requests: reports and the verdict on
    // a certificate chain are waited for; the others are subscribed only.
    namespace Msg = Brix::Common::Message;
    // A new kind of request sent by this module needs its response type in this list as well, next
    // to the others, if the answer is to be received.
    std::vector<Kernel::MessageType> responses = {
        Msg::Reports::CGenerateReportResponse::GetClassType(),
        Msg::Utility::CSendEmailResponse::GetClassType(),
        Msg::Users::CAddUsersToComputerResponse::GetClassType(),
        Msg::TasksTriggers::CCreateClientTaskResponse::GetClassType(),
        Msg::TasksTriggers::CCreateClientTriggerResponse::GetClassType(),
        Msg::TasksTriggers::CSetClientTriggerTargetsResponse::GetClassType(),
        Msg::TasksTriggers::CRemoveClientTaskResponse::GetClassType(),
        Msg::Security::CVerifyHttpsCertificateResponse::GetClassType()};
    // These types go in without one of the three processors, since no handler is registered for
    // them; they answer requests the module has sent itself.
    SubscribeMessages(responses);
}

}  // namespace Brix::StaticGroups::Server
