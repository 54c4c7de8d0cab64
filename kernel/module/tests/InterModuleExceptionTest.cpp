/*
 * Checks that an exception thrown in one module's request handler reaches the requesting module
 * with its class, text and extra fields. A requester and a responder share one bus; the handler
 * throws, the failure returns as a response message of type 0, and SendRequest() throws it again
 * at the caller. A table lists what is raised and what must arrive, since some classes are reduced
 * to a base class on the way. The other tests examine CResponseException directly: how it stores,
 * rethrows and compares its exception, and what happens when another message class uses its type.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/SchedulerException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/testing/Countdown.h"
#include "kernel/testing/Event.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"

namespace Brix::Testing
{
using namespace Brix::Common::Module;
namespace Database = Brix::Common::Database;
namespace Kernel = Brix::Common::Kernel;
namespace Scheduler = Brix::Common::Scheduler;
namespace Security = Brix::Common::Security;

namespace
{

using Brix::Security::Server::CUserBlockedException;
using Database::CDatabaseException;
using Database::CVersionConflictException;
using Scheduler::CFormatException;
using Scheduler::CNoEventException;
using Scheduler::CTimeInPastException;
using Security::CAuthenticationException;
using Security::CCertificateNotFoundException;
using Security::CSecurityException;
using Security::CUserAuthenticationException;

struct ExceptionCase
{
    std::string name;
    // Run inside the responder's handler, so the throw starts on that module's side.
    std::function<void()> raise;
    // type_info objects last for the whole program, so a reference can be kept. The comparison
    // asks for exactly this class, not for a base of it.
    const std::type_info& expectedClass;
    std::string expectedText;
    // Checks the fields beyond the text on what the requester caught.
    std::function<void(const std::exception&)> checkFields;
};

// T is deduced from the argument, so the throw uses the exact class. Taking the base class here
// would slice the exception. Each call throws a fresh copy, so the function can be called
// repeatedly.
template <class T>
std::function<void()> Raise(T exception)
{
    return [exception] { throw exception; };
}

std::function<void(const std::exception&)> LocalizedId(std::uint64_t id)
{
    // The cast to a reference throws std::bad_cast if another class arrived, so a wrong class
    // cannot pass unnoticed.
    return [id](const std::exception& e)
    { EXPECT_EQ(dynamic_cast<const CLocalizedException&>(e).GetLocalizedTextId(), id); };
}

// For classes that are checked by class and text alone.
const auto kNoFields = [](const std::exception&) {};

// Raised and expected class differ in two groups. The time, event, format and certificate
// exceptions arrive as CLocalizedException with their identifier kept, and standard exceptions
// arrive as CInterModuleExceptionDefault with just their text. The remaining classes arrive as
// they were thrown.
std::vector<ExceptionCase> Cases()
{
    return {
        {"default", Raise(CInterModuleExceptionDefault("default failure")),
         typeid(CInterModuleExceptionDefault), "default failure", kNoFields},
        {"localized", Raise(CLocalizedException("localized failure", 0x1000000a3)),
         typeid(CLocalizedException), "localized failure", LocalizedId(0x1000000a3)},
        {"time in past", Raise(CTimeInPastException("in the past", 17)), typeid(CLocalizedException),
         "in the past", LocalizedId(17)},
        {"no event", Raise(CNoEventException("no event", 18)), typeid(CLocalizedException), "no event",
         LocalizedId(18)},
        {"format", Raise(CFormatException("bad format", 19)), typeid(CLocalizedException), "bad format",
         LocalizedId(19)},
        {"certificate not found", Raise(CCertificateNotFoundException("no certificate", 20)),
         typeid(CLocalizedException), "no certificate", LocalizedId(20)},
        {"security with text id", Raise(CSecurityException("denied", 0x1000000a0)),
         typeid(CSecurityException), "denied",
         [](const std::exception& e)
         { EXPECT_EQ(dynamic_cast<const CSecurityException&>(e).GetLocalizedTextId(), 0x1000000a0u); }},
        {"security without text id", Raise(CSecurityException("denied plainly")), typeid(CSecurityException),
         "denied plainly",
         [](const std::exception& e)
         { EXPECT_FALSE(dynamic_cast<const CSecurityException&>(e).GetLocalizedTextId().has_value()); }},
        {"user authentication", Raise(CUserAuthenticationException("bad password", 3, 0x1000000ad)),
         typeid(CUserAuthenticationException), "bad password",
         [](const std::exception& e)
         {
             const auto& failure = dynamic_cast<const CUserAuthenticationException&>(e);
             EXPECT_EQ(failure.GetReason(), 3);
             EXPECT_EQ(failure.GetLocalizedTextId(), 0x1000000adu);
         }},
        {"user authentication without text id", Raise(CUserAuthenticationException("locked", -2)),
         typeid(CUserAuthenticationException), "locked",
         [](const std::exception& e)
         {
             const auto& failure = dynamic_cast<const CUserAuthenticationException&>(e);
             // A negative reason has to survive the transfer, and the absent identifier must stay
             // absent instead of turning into 0.
             EXPECT_EQ(failure.GetReason(), -2);
             EXPECT_FALSE(failure.GetLocalizedTextId().has_value());
         }},
        {"authentication", Raise(CAuthenticationException("no session")), typeid(CAuthenticationException),
         "no session", kNoFields},
        {"database", Raise(CDatabaseException("connection lost")), typeid(CDatabaseException),
         "connection lost", kNoFields},
        {"version conflict", Raise(CVersionConflictException("changed meanwhile")),
         typeid(CVersionConflictException), "changed meanwhile", kNoFields},
        {"user blocked", Raise(CUserBlockedException("blocked")), typeid(CUserBlockedException), "blocked",
         kNoFields},
        {"plain runtime error", Raise(std::runtime_error("plain failure")),
         typeid(CInterModuleExceptionDefault), "plain failure", kNoFields},
        {"other standard exception", Raise(std::out_of_range("index 9")),
         typeid(CInterModuleExceptionDefault), "index 9", kNoFields},
    };
}

TEST(InterModuleExceptionTest, HandlerFailuresArriveAtTheRequesterWithTheirClassTextAndFields)
{
    TestResources resources;
    CTestModule requester("CRequesterModule");
    CTestModule responder("CResponderModule");
    // Captured by reference in the handler and replaced for each case. SendRequest() returns or
    // throws only after the answer, so the handler is not reading it while the loop assigns the
    // next one.
    std::function<void()> raise;
    requester.responseTypes = {kPingResponseType};
    responder.pingHandlers[kPingRequestType] = [&raise](const std::shared_ptr<CPingRequest>&)
    {
        raise();
        // Not reached in these cases because raise() throws, but it gives the lambda the return
        // type that the handler needs.
        return std::make_shared<CPingResponse>();
    };
    requester.Initialize(resources.collection);
    responder.Initialize(resources.collection);
    requester.Start();
    responder.Start();
    CLogCapture log;

    for (const auto& c : Cases())
    {
        SCOPED_TRACE(c.name);
        raise = c.raise;
        try
        {
            requester.SendRequest(std::make_shared<CPingRequest>(), 5);
            // Reached only if the request succeeded. It records a failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& e)
        {
            // Applied to a reference, typeid gives the dynamic class, so a derived class would not
            // match, although a catch clause for the base would accept it.
            EXPECT_EQ(typeid(e), c.expectedClass) << typeid(e).name();
            EXPECT_EQ(std::string(e.what()), c.expectedText);
            c.checkFields(e);
        }
        // The responder must log the failure as well, under its own module name. The text differs
        // per case, so earlier lines cannot satisfy a later check.
        EXPECT_TRUE(log.Contains("Exception in module:CResponderModule exception:" + c.expectedText));
    }
}

TEST(InterModuleExceptionTest, SetExceptionKeepsTheExactClassThatCloneWouldLose)
{
    // Clone() of this class yields a CLocalizedException, so the derived class is already lost
    // before the response holds it.
    CResponseException cloned(4, CTimeInPastException("past", 21).Clone());
    EXPECT_THROW(
        {
            try
            {
                // A rethrown derived exception would be caught inside and reported. The base class
                // passes the inner handler and reaches EXPECT_THROW, which by itself would also
                // have accepted the derived class.
                cloned.RethrowException();
            }
            catch (const CTimeInPastException&)
            {
                ADD_FAILURE() << "a clone keeps only the base class";
            }
        },
        CLocalizedException);

    CResponseException kept;
    // Given the exception itself instead of a clone, the response throws it again with its full
    // class, so the handler for CTimeInPastException matches.
    kept.SetException(CTimeInPastException("past", 21));
    try
    {
        kept.RethrowException();
        FAIL();
    }
    catch (const CTimeInPastException& e)
    {
        EXPECT_STREQ(e.what(), "past");
        EXPECT_EQ(e.GetLocalizedTextId(), 21u);
    }
}

TEST(InterModuleExceptionTest, ResponseExceptionWithoutHolderRethrowsTheDefaultWithItsText)
{
    // Built without an exception to hold. Rethrowing must still throw, with a fixed text, so that
    // a requester never takes such a response for a success.
    CResponseException empty;
    EXPECT_THAT([&] { empty.RethrowException(); },
                ::testing::ThrowsMessage<CInterModuleExceptionDefault>(
                    "Response exception message received, but exception object doesn't exist"));
    EXPECT_EQ(empty.GetType(), 0);
    EXPECT_EQ(empty.GetTypeName(), "CResponseException");
}

TEST(InterModuleExceptionTest, ResponseExceptionsAreEqualOnlyWithTheSameHolder)
{
    // Both are built from the same number and text, but each Clone() creates a holder of its own.
    // Equality goes by the holder, so they differ although their contents match, and a message of
    // another class is unequal as well.
    auto first = std::make_shared<CResponseException>(1, CDatabaseException("x").Clone());
    auto second = std::make_shared<CResponseException>(1, CDatabaseException("x").Clone());
    EXPECT_TRUE(first->IsEqual(*first));
    EXPECT_FALSE(first->IsEqual(*second));
    EXPECT_FALSE(first->IsEqual(CPingResponse()));
}

TEST(InterModuleExceptionTest, WrongMessageOfTypeZeroFailsAtTheRequester)
{
    // A response of type 0 that is not an exception response.
    class CFakeZero : public CResponse
    {
    public:
        Kernel::MessageType GetType() const override { return Kernel::MT_ResponseException; }
        std::string GetTypeName() const override { return "FakeZero"; }
        bool IsEqual(const Kernel::IMessage&) const override { return false; }
    };
    TestResources resources;
    CTestModule requester("CRequesterModule");
    CTestModule responder("CResponderModule");
    requester.responseTypes = {kPingResponseType};
    requester.Initialize(resources.collection);
    requester.Start();
    responder.Initialize(resources.collection);
    responder.Start();
    // Answer on the bus with the fake, from a plain inbox of the responder.
    class CFakeAnswer : public Kernel::ISubscriber
    {
    public:
        explicit CFakeAnswer(Kernel::IBusResourcePtr bus) : m_bus(std::move(bus)) {}
        void Deliver(const Kernel::IMessagePtr& message, const Kernel::CUserContextPtr&) override
        {
            // Subscribed to kPingRequestType only, so the message is a request and its identifier
            // can be read here.
            auto request = std::dynamic_pointer_cast<CRequest>(message);
            // Answers from another thread, so Deliver() returns first and the bus is not entered
            // again from within its own delivery. Bus pointer and identifier are copied because
            // the detached thread may outlive this call.
            std::thread(
                [bus = m_bus, id = request->GetRequestId()]
                {
                    auto fake = std::make_shared<CFakeZero>();
                    // Without the request's identifier the fake would not be matched to the
                    // waiting request.
                    fake->SetRequestId(id);
                    bus->SendMessage(fake, nullptr);
                })
                .detach();
        }
        // Nothing is stored, so this subscriber reports an empty queue and has no messages to
        // visit.
        bool IsEmpty() const override { return true; }
        void ForEach(const Visitor&) const override {}

    private:
        Kernel::IBusResourcePtr m_bus;
    };
    // The responder has no ping handler in this test, so the answer that reaches the requester is
    // the fake one.
    resources.bus->Subscribe(std::make_shared<CFakeAnswer>(resources.bus), kPingRequestType);
    // The mismatch has to surface as an exception from the waiting call itself, not be ignored
    // until the request runs out of time.
    EXPECT_THAT([&] { requester.SendRequest(std::make_shared<CPingRequest>(), 5); },
                ::testing::ThrowsMessage<std::runtime_error>("Wrong response exception message type"));
}

}  // namespace
}  // namespace Brix::Testing
