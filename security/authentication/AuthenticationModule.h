/*
 * Declares the module class that stands between the message bus and five authentication services.
 * Handlers take typed messages: requests are answered with a response object, one-way messages
 * with nothing. RegisterBindings ties the handlers to processors, a ServiceGroup carries one
 * service's traffic, and the Initialize functions compose the services from shared storages and
 * caches. The lifecycle overrides depend on their order: OnInitialize builds, OnStart activates,
 * OnPrepareStop stops the services and OnStop merely confirms. The class declares no mutex
 * although its processors have separate threads, so the members should not be reassigned once
 * messages flow.
 */
#pragma once
// The server's authentication module: enrols agents and answers the console's
// requests on enrolled computers. Each service of the module gets its own
// function-call processor, and so its own message-processing thread, so a
// service waiting on another never blocks the thread that must answer it.
#include <memory>
#include <string>
#include <vector>

#include "kernel/module/CommonModule.h"

namespace Brix::Common::Module
{
// Forward declarations are enough throughout this header, because the class uses these types only
// through pointers and references; a source file that dereferences one has to include its header.
class CFunctionCallMessageProcessor;
class CReplyProcessor;
}  // namespace Brix::Common::Module

namespace Brix::Common::Kernel
{
class IDatabaseResource;
}

namespace Brix::Common::Database
{
class IDeviceStorage;
class ISessionTokenRegister;
// The general type in which storages are passed around. A specific interface is reached by
// dynamic_pointer_cast, which gives null, not an exception, when the storage lacks it.
class IStorage;
}  // namespace Brix::Common::Database

namespace Brix::Common::Request
{
class IExpirationHandler;
}

namespace Brix::Authentication::Common
{
class CAuthenticationModuleBridge;
}

namespace Brix::Common::Message::Authentication
{
// Request and response classes come in pairs, one pair for each handler that answers. The classes
// whose names end in Message have no response class, and their handlers return void.
class CGetComputerMasterSettingsRequest;
class CGetComputerMasterSettingsResponse;
class CResetAuthenticationRequest;
class CResetAuthenticationResponse;
class CRpcEnrollmentRequest;
class CRpcEnrollmentResponse;
class CRpcGenerateDeviceFingerprintSaltRequest;
class CRpcGenerateDeviceFingerprintSaltResponse;
class CSetComputerHardwareDetectionReliabilityRequest;
class CSetComputerHardwareDetectionReliabilityResponse;
class CSetComputerMasterSettingsRequest;
class CSetComputerMasterSettingsResponse;
class CStoreCloningAnswerRequest;
class CStoreCloningAnswerResponse;
class CProofIdentityRequest;
class CProofIdentityResponse;
class CValidateAuthenticatorsRequest;
class CValidateAuthenticatorsResponse;
class CRpcInitiateAuthenticationRequest;
class CRpcInitiateAuthenticationResponse;
class CRpcGetSessionTokenRequest;
class CRpcGetSessionTokenResponse;
class CGetSessionTokenEntityRequest;
class CGetSessionTokenEntityResponse;
class CDeviceAuthenticationRequest;
class CDeviceAuthenticationResponse;
class CRemoveEntitySessionTokenMessage;
class CCertificateIssuedMessage;
class CRpcExecuteAuthenticationRequest;
class CRpcExecuteAuthenticationResponse;
class CRpcSubmitAuthenticatorsRequest;
class CRpcSubmitAuthenticatorsResponse;
class CGetPublicKeyRequest;
class CGetPublicKeyResponse;
class CAuthenticationModuleFlushErrorsMessage;
class CAutoHandlingCloningTicketsMessage;
class CSynchronizeDevicesMessage;
}  // namespace Brix::Common::Message::Authentication

namespace Brix::Authentication::Server
{

class CCloningTicketsAutoHandling;
class CDeviceSynchronization;
class CSleepEventRegistrar;
class CStorageFactory;
class IAuthenticationAgentService;
class ICloneDeviceHwfCache;
class IEnrollmentAgentService;
class IEnrollmentResponseCache;
class IEnrollmentServerService;
class IIdentityProviderServerService;
class IIdentityVerifierAgentService;
class IMessageChannel;
class IStaticGroupsStorage;

// The handlers are spread over several source files, one for each area, but all work on this one
// instance. A change to a shared member can therefore affect handlers running on the other
// processors' threads.
class CAuthenticationModule : public Brix::Common::Module::CCommonModule
{
public:
    CAuthenticationModule();
    ~CAuthenticationModule() override;

    std::string GetName() const override { return "AuthenticationModule"; }

    /// The processors on which the bindings sit: one per service and the
    /// module's own for its maintenance messages.
    struct Processors
    {
        // All six processors have to be created before the struct goes to RegisterBindings, which
        // places handlers on them.
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> enrollmentServer;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> enrollmentAgent;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> identityProvider;
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> agentAuthentication;
        // Kept apart from agentAuthentication because the login service requests its key from the
        // verifier over the bus. On a shared thread, a login handler waiting for that key would
        // hold up the very thread that has to deliver it.
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> identityVerifier;
        // Belongs to no ServiceGroup: OnInitialize subscribes it directly, after the objects for
        // the maintenance jobs have been created.
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> module;
    };

    // Console requests on enrolled computers (EnrollmentServerHandlers.cpp).
    std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsResponse>
    SetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Authentication::CGetComputerMasterSettingsResponse>
    GetComputerMasterSettings(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetComputerMasterSettingsRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerResponse> StoreCloningAnswer(
        const std::shared_ptr<Brix::Common::Message::Authentication::CStoreCloningAnswerRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityResponse>
    SetComputerHardwareDetectionReliability(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationResponse> ResetAuthentication(
        const std::shared_ptr<Brix::Common::Message::Authentication::CResetAuthenticationRequest>& request);

    // Agents' enrolment, forwarded by the agent-facing server
    // (EnrollmentAgentHandlers.cpp).
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcEnrollmentResponse> EnrollEntity(
        const std::shared_ptr<Brix::Common::Message::Authentication::CRpcEnrollmentRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcGenerateDeviceFingerprintSaltResponse>
    GenerateDeviceFingerprintSalt(
        const std::shared_ptr<
            Brix::Common::Message::Authentication::CRpcGenerateDeviceFingerprintSaltRequest>& request);

    // Identity proofing between the module's own services
    // (IdentityProviderHandlers.cpp).
    std::shared_ptr<Brix::Common::Message::Authentication::CProofIdentityResponse> ProofIdentity(
        const std::shared_ptr<Brix::Common::Message::Authentication::CProofIdentityRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CValidateAuthenticatorsResponse>
    ValidateAuthenticators(
        const std::shared_ptr<Brix::Common::Message::Authentication::CValidateAuthenticatorsRequest>&
            request);

    // Agents' login and session tokens (AgentAuthenticationHandlers.cpp).
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcInitiateAuthenticationResponse>
    InitiateAuthentication(
        const std::shared_ptr<Brix::Common::Message::Authentication::CRpcInitiateAuthenticationRequest>&
            request);
    // The login service's operation of this name needs the time of receipt besides the request, as
    // do InitiateAuthentication and AuthenticateDevice, so the handler has to supply it.
    // GetSessionTokenEntity takes the request alone.
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcGetSessionTokenResponse> GetSessionToken(
        const std::shared_ptr<Brix::Common::Message::Authentication::CRpcGetSessionTokenRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CGetSessionTokenEntityResponse>
    GetSessionTokenEntity(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetSessionTokenEntityRequest>& request);
    std::shared_ptr<Brix::Common::Message::Authentication::CDeviceAuthenticationResponse> AuthenticateDevice(
        const std::shared_ptr<Brix::Common::Message::Authentication::CDeviceAuthenticationRequest>& request);
    // One-way: there is no response object, so the sender cannot learn of a failure through a
    // return value.
    void RemoveEntitySessionToken(
        const std::shared_ptr<Brix::Common::Message::Authentication::CRemoveEntitySessionTokenMessage>&
            message);
    // The login service fetches the ID-token key again after an issued certificate. That fetch is
    // a bus request to the identity verifier, so this handler must not be bound on the verifier's
    // processor.
    void OnCertificateIssued(
        const std::shared_ptr<Brix::Common::Message::Authentication::CCertificateIssuedMessage>& message);

    // The agents' identity verification (IdentityVerifierHandlers.cpp).
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcExecuteAuthenticationResponse>
    ExecuteAuthentication(
        const std::shared_ptr<Brix::Common::Message::Authentication::CRpcExecuteAuthenticationRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Authentication::CRpcSubmitAuthenticatorsResponse>
    SubmitAuthenticators(
        const std::shared_ptr<Brix::Common::Message::Authentication::CRpcSubmitAuthenticatorsRequest>&
            request);
    std::shared_ptr<Brix::Common::Message::Authentication::CGetPublicKeyResponse> GetPublicKey(
        const std::shared_ptr<Brix::Common::Message::Authentication::CGetPublicKeyRequest>& request);

    // Maintenance jobs on the module's processor (MaintenanceHandlers.cpp).
    void SynchronizeDevices(
        const std::shared_ptr<Brix::Common::Message::Authentication::CSynchronizeDevicesMessage>& message);
    void AutoHandlingCloningTickets(
        const std::shared_ptr<Brix::Common::Message::Authentication::CAutoHandlingCloningTicketsMessage>&
            message);
    // Besides serving the bus message, it is called directly by OnPrepareStop with a newly created
    // message in which nothing has been set. It therefore has to work without content in the
    // message and on a thread other than the module processor's.
    void FlushErrors(
        const std::shared_ptr<Brix::Common::Message::Authentication::CAuthenticationModuleFlushErrorsMessage>&
            message);

protected:
    // Throws when a required resource is missing or has the wrong interface; m_initialized then
    // stays false, while members assigned up to that point keep their values.
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    // Throws std::runtime_error when initialisation has not completed, and returns without effect
    // when m_started is already set. An exception from a service's Start passes through to the
    // caller.
    void OnStart() override;
    // Skips services that were not composed. It removes no subscription, so requests can still
    // arrive afterwards; the login service closes its channel but goes on answering.
    void OnPrepareStop() override;
    // Does no work of its own and disregards `force`, so it relies on OnPrepareStop having been
    // called before.
    bool OnStop(bool force) override;

private:
    // One service's bus plumbing: the processor its requests are bound on,
    // the reply processor that receives the answers to its own requests and
    // the channel through which it sends.
    struct ServiceGroup
    {
        // One of the processors in m_processors, not a new one; its handlers are already bound
        // when the group is made.
        std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> processor;
        // Separate from `processor`, so an answer can be received while the thread that handles
        // the request is still waiting for it.
        std::shared_ptr<Brix::Common::Module::CReplyProcessor> replies;
        // The login service receives its channel at construction and closes it in Stop, after
        // which it can send no more requests.
        std::shared_ptr<IMessageChannel> channel;
    };

    // Generated from data/authentication-bindings.tsv.
    void RegisterBindings(const Processors& processors);

    // ServiceComposition.cpp: the plumbing of the service whose requests are
    // bound on `processor`, and its subscriptions (each processor with a
    // thread of its own; the reply processor for `replyTypes`, to which the
    // exception response type is added last).
    ServiceGroup MakeServiceGroup(
        const std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor>& processor);
    // `replyTypes` is taken by value, so adding the exception response type changes only the
    // function's own copy and not the caller's list.
    void SubscribeServiceGroup(const ServiceGroup& group,
                               std::vector<Brix::Common::Kernel::MessageType> replyTypes);

    // ServiceCompositionCredentialProvider.cpp: the enrolment server and
    // agent services and the identity provider.
    void InitializeCredentialServiceProvider(
        const std::shared_ptr<IEnrollmentResponseCache>& responseCache,
        const std::shared_ptr<Brix::Common::Database::IStorage>& staticGroups, CStorageFactory& storages,
        const std::shared_ptr<Brix::Common::Request::IExpirationHandler>& expiration,
        const std::shared_ptr<ICloneDeviceHwfCache>& cloneCache);
    // ServiceCompositionAgentAuthentication.cpp: the agents' login service
    // and the identity verifier.
    void InitializeAuthenticationService(
        const std::shared_ptr<IEnrollmentResponseCache>& responseCache, CStorageFactory& storages,
        const std::shared_ptr<Brix::Common::Request::IExpirationHandler>& expiration,
        const std::shared_ptr<ICloneDeviceHwfCache>& cloneCache);
    // Needs neither the response cache nor the clone cache. It can be called last although its
    // service starts first, because constructing the login service causes no bus traffic; the key
    // is not requested until that service's Start.
    void InitializeIdentityVerifier(
        CStorageFactory& storages,
        const std::shared_ptr<Brix::Common::Request::IExpirationHandler>& expiration);

    // Turns true in the last step of OnInitialize. OnStart relies on it, because it dereferences
    // the two services and m_timers without checking them for null.
    bool m_initialized = false;
    // Set once both services have started and the jobs are armed. Neither OnPrepareStop nor OnStop
    // clears it, so an OnStart after a stop returns at once.
    bool m_started = false;
    // Declared before the other pointers and so released after them; the storages are created from
    // this resource.
    std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> m_database;
    // This and the other four service pointers stay null until their Initialize function has run,
    // which is why OnPrepareStop tests each one.
    std::shared_ptr<IEnrollmentAgentService> m_enrollmentAgentService;
    std::shared_ptr<IEnrollmentServerService> m_enrollmentServerService;
    std::shared_ptr<IIdentityProviderServerService> m_identityProviderService;
    // Starts before m_authenticationAgentService and stops after it, since that service needs its
    // answer to start.
    std::shared_ptr<IIdentityVerifierAgentService> m_identityVerifierService;
    std::shared_ptr<IAuthenticationAgentService> m_authenticationAgentService;
    // Refers back to the module by raw pointer, so it must not be used after the module is gone,
    // even if another owner still holds the bridge.
    std::shared_ptr<Brix::Authentication::Common::CAuthenticationModuleBridge> m_bridge;
    // Filled field by field in OnInitialize before any handler is bound.
    Processors m_processors;
    // Goes to m_deviceSynchronization together with m_devices and m_staticGroups, so all three are
    // assigned before that object is created.
    std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> m_sessionTokens;
    // Shared with the clone cache as well, and therefore assigned well before the other two
    // storages.
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_devices;
    // The same storage that InitializeCredentialServiceProvider receives as a plain IStorage, here
    // seen through its specific interface.
    std::shared_ptr<IStaticGroupsStorage> m_staticGroups;
    // Both jobs below receive this registrar at construction, and OnStart arms the maintenance
    // through it, so it has to be one and the same object for all.
    std::shared_ptr<CSleepEventRegistrar> m_timers;
    std::shared_ptr<CDeviceSynchronization> m_deviceSynchronization;
    // Holds on to the enrolment server service, so it can be created only after that service is
    // composed.
    std::shared_ptr<CCloningTicketsAutoHandling> m_cloningTickets;
};

}  // namespace Brix::Authentication::Server
