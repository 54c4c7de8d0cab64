/*
 * Checks the behaviour that messages inherit from their base classes, using small sample classes
 * that add only what a test needs. The samples follow one convention: whatever can change a member
 * calls CheckWritable first, so a frozen message throws there. Request identifiers lie outside
 * that rule and outside equality, which the tests confirm separately. Later tests cover log
 * validity, the run identifiers of tasks and the inherited members of RPC requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/base/Message.h"
#include "messages/base/RPCRequest.h"
#include "messages/base/Task.h"
#include "messages/kernel/KernelModulesStarted.h"

using namespace Brix::Common;
using testing::ThrowsMessage;

namespace
{

// Requests hold this through a shared pointer and compare the pointer, so the number inside never
// decides equality.
struct CPayload
{
    int value = 0;
};

// A request with one member of each kind that the catalogue compares
// differently: by value, by identity, as an optional, as a container.
class CSampleRequest : public Message::CRequest
{
public:
    // The sample classes use different numbers, 501 to 505, so that a comparison of types alone
    // tells them apart.
    static constexpr Kernel::MessageType GetClassType() { return static_cast<Kernel::MessageType>(501); }
    Kernel::MessageType GetType() const override { return GetClassType(); }
    std::string GetTypeName() const override { return "SampleRequest"; }
    bool IsEqual(const Kernel::IMessage& other) const override
    {
        if (other.GetType() != GetType())
        {
            return false;
        }
        // The type numbers already match here; the cast still guards against another class that
        // reports the same number.
        const auto* that = dynamic_cast<const CSampleRequest*>(&other);
        // The payload is compared by pointer, the other members by content. The request identifier
        // and the read-only flag take no part.
        return that != nullptr && m_name == that->m_name && m_payload == that->m_payload &&
               m_limit == that->m_limit && m_items == that->m_items;
    }

    const std::string& GetName() const { return m_name; }
    // The caller gets a reference it can write through, so the check has to come before it is
    // handed out. On a non-const request even a plain read picks this overload and throws once the
    // message is frozen.
    std::string& GetName()
    {
        CheckWritable();
        return m_name;
    }
    void SetName(const std::string& name)
    {
        // Checking before assigning means that a refused call leaves the old name in place.
        CheckWritable();
        m_name = name;
    }
    void SetPayload(std::shared_ptr<CPayload> payload)
    {
        CheckWritable();
        m_payload = std::move(payload);
    }
    const std::optional<int>& GetLimit() const { return m_limit; }
    void SetLimit(const std::optional<int>& limit)
    {
        CheckWritable();
        m_limit = limit;
    }
    void SetItems(const std::map<int, std::string>& items)
    {
        CheckWritable();
        m_items = items;
    }

private:
    std::string m_name;
    std::shared_ptr<CPayload> m_payload;
    std::optional<int> m_limit;
    std::map<int, std::string> m_items;
};

// Has no members of its own, so two responses are equal as soon as their types match.
class CSampleResponse : public Message::CResponse
{
public:
    Kernel::MessageType GetType() const override { return static_cast<Kernel::MessageType>(502); }
    std::string GetTypeName() const override { return "SampleResponse"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
};

// The outcome of Validate is fixed at construction, which lets a test see IsValid answer both
// ways.
class CSampleLog : public Message::CLogMessage
{
public:
    explicit CSampleLog(bool valid) : m_valid(valid) {}
    Kernel::MessageType GetType() const override { return static_cast<Kernel::MessageType>(503); }
    std::string GetTypeName() const override { return "SampleLog"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
    void Validate() const override
    {
        if (!m_valid)
        {
            // This type does not derive from std::runtime_error, so the validity test also shows
            // that IsValid handles other exceptions.
            throw std::invalid_argument("broken log");
        }
    }

private:
    bool m_valid;
};

}  // namespace

TEST(MessageBaseTest, NewObjectsAreWritableAndCarryNoRequestId)
{
    CSampleRequest request;
    EXPECT_FALSE(request.IsReadOnly());
    // 0 is the identifier of a request that has not been given one.
    EXPECT_EQ(request.GetRequestId(), 0u);
    EXPECT_FALSE(request.IsReplyAwaited());
    EXPECT_NO_THROW(request.CheckWritable());
}

TEST(MessageBaseTest, FrozenMessageRefusesEveryChangeButStaysReadable)
{
    CSampleRequest request;
    request.SetName("first");
    request.SetReadOnly();
    // The repeated call is deliberate: freezing a frozen message must not throw.
    request.SetReadOnly();
    EXPECT_TRUE(request.IsReadOnly());

    EXPECT_THAT([&] { request.SetName("second"); },
                ThrowsMessage<std::runtime_error>("Message is read only"));
    // The request is not const, so this picks the writable overload and fails although nothing is
    // assigned.
    EXPECT_THAT([&] { request.GetName(); }, ThrowsMessage<std::runtime_error>("Message is read only"));
    EXPECT_THAT([&] { request.SetLimit(3); }, ThrowsMessage<std::runtime_error>("Message is read only"));
    // Through a const reference the unchecked overload is used, so reading still works. Finding
    // "first" also proves that the refused SetName changed nothing.
    const CSampleRequest& constView = request;
    EXPECT_EQ(constView.GetName(), "first");
    EXPECT_FALSE(constView.GetLimit().has_value());
}

TEST(MessageBaseTest, IdentifiersAreStampedEvenOnFrozenMessages)
{
    CSampleRequest request;
    request.SetReadOnly();
    // The identifier and the reply flag are set after freezing and must be accepted, unlike the
    // members above.
    request.SetRequestId(77);
    request.SetReplyAwaited(true);
    EXPECT_EQ(request.GetRequestId(), 77u);
    EXPECT_TRUE(request.IsReplyAwaited());

    CSampleResponse response;
    response.SetReadOnly();
    response.SetRequestId(77);
    EXPECT_EQ(response.GetRequestId(), 77u);
}

TEST(MessageBaseTest, EqualityFollowsMemberRules)
{
    // One payload serves all requests built below, so their pointers match unless a case replaces
    // it.
    auto payload = std::make_shared<CPayload>();
    auto make = [&](auto&& change)
    {
        auto request = std::make_unique<CSampleRequest>();
        request->SetName("n");
        request->SetPayload(payload);
        request->SetLimit(5);
        request->SetItems({{1, "a"}});
        // The change runs last, so it can override any default member. A case that freezes the
        // request depends on this order, since the setters above would throw on a frozen one.
        change(*request);
        return request;
    };
    const auto reference = make([](CSampleRequest&) {});
    EXPECT_TRUE(reference->IsEqual(*reference));

    struct Case
    {
        const char* what;
        std::unique_ptr<CSampleRequest> other;
        bool equal;
    };
    // In the case of the distinct shared object both payloads hold 0, yet the requests differ
    // because the pointers do. A different request identifier or a frozen state leaves them equal.
    Case cases[] = {
        {"same members", make([](CSampleRequest&) {}), true},
        {"other request id", make([](CSampleRequest& r) { r.SetRequestId(9); }), true},
        {"frozen copy", make([](CSampleRequest& r) { r.SetReadOnly(); }), true},
        {"other text", make([](CSampleRequest& r) { r.SetName("m"); }), false},
        {"equal but distinct shared object",
         make([](CSampleRequest& r) { r.SetPayload(std::make_shared<CPayload>()); }), false},
        {"empty optional", make([](CSampleRequest& r) { r.SetLimit(std::nullopt); }), false},
        {"other map",
         make(
             [](CSampleRequest& r) {
                 // The key 1 is the same as in the reference, so the difference lies in the mapped
                 // text alone.
                 r.SetItems({{1, "b"}});
             }),
         false},
    };
    for (const auto& c : cases)
    {
        // Adds the name of the case to a failure message, which the loop would otherwise leave
        // unclear.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reference->IsEqual(*c.other), c.equal);
    }
    // Two untouched requests match, because null pointers, empty optionals and empty maps compare
    // equal.
    EXPECT_TRUE(CSampleRequest().IsEqual(CSampleRequest()));
}

TEST(MessageBaseTest, MessagesOfOtherClassesAreNeverEqual)
{
    CSampleRequest request;
    CSampleResponse response;
    Message::Kernel::CKernelModulesStarted started;
    EXPECT_FALSE(request.IsEqual(response));
    EXPECT_FALSE(started.IsEqual(request));
    // Two separate instances are equal, so the comparison does not depend on object identity.
    EXPECT_TRUE(started.IsEqual(Message::Kernel::CKernelModulesStarted()));
}

TEST(MessageBaseTest, KernelModulesStartedIdentifiesItself)
{
    Message::Kernel::CKernelModulesStarted started;
    EXPECT_EQ(started.GetType(), 34);
    // The static number must agree with the one an instance reports, so code can name the type
    // without an object.
    EXPECT_EQ(Message::Kernel::CKernelModulesStarted::GetClassType(), 34);
    EXPECT_EQ(started.GetTypeName(), "KernelModulesStarted");
}

TEST(MessageBaseTest, LogMessageValidity)
{
    // Validate throws or returns, and IsValid turns that into false or true.
    EXPECT_TRUE(CSampleLog(true).IsValid());
    EXPECT_FALSE(CSampleLog(false).IsValid());
}

namespace
{

class CSampleTask : public Message::CTask
{
public:
    Kernel::MessageType GetType() const override { return static_cast<Kernel::MessageType>(504); }
    std::string GetTypeName() const override { return "SampleTask"; }
    bool IsEqual(const Kernel::IMessage& other) const override
    {
        // The cast comes first here, but its result is used only after the null test; the && chain
        // stops before that for any other class.
        const auto* that = dynamic_cast<const CSampleTask*>(&other);
        return other.GetType() == GetType() && that != nullptr && TaskMembersEqual(*that) &&
               m_value == that->m_value;
    }
    int m_value = 0;
};

// Adds only what the interface demands, so the test sees the inherited members alone.
class CSampleRpcRequest : public Message::CRPCRequest
{
public:
    Kernel::MessageType GetType() const override { return static_cast<Kernel::MessageType>(505); }
    std::string GetTypeName() const override { return "SampleRpcRequest"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
};

}  // namespace

TEST(MessageBaseTest, TasksCompareTheirRunIdentifiers)
{
    CSampleTask first;
    CSampleTask second;
    // The writable getter returns a reference into the task, so setting the text changes the task
    // itself.
    first.GetTaskUuid().set_uuid("00000000-0000-0000-0000-000000000001");
    second.GetTaskUuid().set_uuid("00000000-0000-0000-0000-000000000001");
    EXPECT_TRUE(first.IsEqual(second));
    // Only the second task gets an execution UUID; one side left unset is enough to make them
    // unequal.
    second.GetExecutionUuid().set_uuid("00000000-0000-0000-0000-000000000002");
    EXPECT_FALSE(first.IsEqual(second));
    first.SetReadOnly();
    // The writable getter alone is refused on a frozen task, before any value is set.
    EXPECT_THAT([&] { first.GetTriggerUuid(); }, ThrowsMessage<std::runtime_error>("Message is read only"));
}

TEST(MessageBaseTest, RpcRequestMembersFollowTheReadOnlyFlag)
{
    CSampleRpcRequest request;
    // Written before freezing, so the read through the const view below has a value to find.
    request.GetReceivedTime().set_year(2024);
    request.SetReadOnly();
    const CSampleRpcRequest& view = request;
    EXPECT_EQ(view.GetReceivedTime().year(), 2024);
    // The setter inherited from the base class obeys the same flag as the setters of the sample
    // request.
    EXPECT_THAT([&] { request.SetConnection({}); },
                ThrowsMessage<std::runtime_error>("Message is read only"));
}
