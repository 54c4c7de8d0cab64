#pragma once
// The authentication module in a kernel of its own, for the module's tests
// and benchmarks: the real database module on the shared enrolment
// database, the server configuration over it and a responder module that
// records what the module posts, answers the requests the test chooses and
// sends the test's requests.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/module/CommonModule.h"

namespace Brix::Common::Library::Service
{
class CResourceCollection;
}

namespace Brix::Kernel::Common
{
class CBus;
}

namespace Brix::Kernel
{
class CServerConfigurationResourceImpl;
}

namespace Brix::Database::Database
{
class CDatabaseModule;
}

namespace Brix::Authentication::Server
{
class CAuthenticationModule;
}

namespace Brix::Testing
{

class CEnrollmentDatabase;

/// Keeps every message of the watched types that reaches it, answers the
/// requests of the types given to `Answer` and waits for the responses of
/// the listed types to its own requests.
class CAuthenticationResponder : public Brix::Common::Module::CCommonModule
{
public:
    using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;
    /// The response to a request; the responder gives it the request's
    /// identifier. An exception becomes the error reply.
    using Answer = std::function<std::shared_ptr<Brix::Common::Module::CResponse>(const MessagePtr&)>;

    CAuthenticationResponder(std::vector<Brix::Common::Kernel::MessageType> watched,
                             std::vector<Brix::Common::Kernel::MessageType> responses);
    ~CAuthenticationResponder() override;
    std::string GetName() const override { return "CAuthenticationResponder"; }

    /// Before the kernel starts: answers requests of `type` with `answer`.
    void SetAnswer(Brix::Common::Kernel::MessageType type, Answer answer);

    /// The watched and answered messages received so far, of `type`, in
    /// order.
    std::vector<MessagePtr> Received(Brix::Common::Kernel::MessageType type);
    void ClearReceived();

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

private:
    class CInbox;
    std::vector<Brix::Common::Kernel::MessageType> m_watched;
    std::vector<Brix::Common::Kernel::MessageType> m_responses;
    std::shared_ptr<CInbox> m_inbox;
};

/// The module on the shared enrolment database (reset by the constructor)
/// with the real database module and a responder. By default the responder
/// records `CNewComputerDetected`, `CRemoveEntitySessionTokenMessage` and
/// event logs (the audit entries) and waits for the module's answers.
class CAuthenticationKernel
{
public:
    /// `database` outlives the kernel; `productType` is the install
    /// configuration's (3 is the server).
    explicit CAuthenticationKernel(CEnrollmentDatabase& database, std::int32_t productType = 3);
    ~CAuthenticationKernel();
    CAuthenticationKernel(const CAuthenticationKernel&) = delete;
    CAuthenticationKernel& operator=(const CAuthenticationKernel&) = delete;

    /// Initialises and starts the database module, the responder and, when
    /// `startModule` is set, the authentication module, in this order.
    void Start();
    /// Prepares the stop of the authentication module and stops it.
    void StopModule();

    /// Sends `request` through the responder and waits for the answer, whose
    /// class must be `Response`; an error reply throws the responder's
    /// exception with its class.
    template <class Response>
    std::shared_ptr<Response> Ask(const std::shared_ptr<Brix::Common::Module::CRequest>& request,
                                  unsigned timeoutSeconds = 30)
    {
        return responder->SendRequestAs<Response>(request, timeoutSeconds);
    }
    /// Posts a plain message through the responder.
    void Post(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);
    /// Before Start: the responder answers requests of `type` with `answer`.
    void SetAnswer(Brix::Common::Kernel::MessageType type, CAuthenticationResponder::Answer answer);

    CEnrollmentDatabase& database;
    bool startModule = true;
    /// Before Start: what the responder keeps and which responses it waits
    /// for.
    std::vector<Brix::Common::Kernel::MessageType> watched;
    std::vector<Brix::Common::Kernel::MessageType> responses;

    std::shared_ptr<Brix::Common::Library::Service::CResourceCollection> collection;
    std::shared_ptr<Brix::Kernel::Common::CBus> bus;
    std::shared_ptr<Brix::Kernel::CServerConfigurationResourceImpl> serverConfiguration;
    std::shared_ptr<Brix::Database::Database::CDatabaseModule> databaseModule;
    std::shared_ptr<CAuthenticationResponder> responder;
    std::shared_ptr<Brix::Authentication::Server::CAuthenticationModule> module;

private:
    std::map<Brix::Common::Kernel::MessageType, CAuthenticationResponder::Answer> m_answers;
};

}  // namespace Brix::Testing
