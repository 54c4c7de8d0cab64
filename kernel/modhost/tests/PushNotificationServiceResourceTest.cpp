/*
 * Tests the push notification service resource on top of a scripted push backend module. Calls on
 * the resource go through the module manager to PushBackendEntry, and the backend's helper
 * functions let a test read the last configuration block, deliver messages and tokens, or make a
 * chosen command fail. The tests cover the layout of the configuration block, when listener
 * changes take effect, topics and subscriptions, and how certificate chain checks reach a
 * delegate. That delegate is shared by the whole process, and the fixture clears it after each
 * test. Log output goes to a ring buffer so that tests can search it.
 */
#include "kernel/modhost/PushNotificationServiceResource.h"

#include <cstring>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "DataDefinition/Common/httpproxy_protobuf.pb.h"
#include "kernel/modhost/CertificateChainForwarder.h"
#include "kernel/modhost/PushBackendHandlers.h"
#include "kernel/modhost/standin/StandInPushBackend.h"

namespace Brix::Kernel::Common
{
namespace
{

using ModuleHost::CModuleManager;
using ModuleHost::MakeModuleHandle;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

class PushNotificationServiceResourceTest : public ::testing::Test
{
protected:
    PushNotificationServiceResourceTest()
    {
        manager->SetModule(ModuleHost::kModulePushBackend,
                           MakeModuleHandle(&ModuleHost::StandIn::PushBackendEntry));
        resource->Configure(5000, "client-1", nullptr, "");
    }

    // The delegate is process-wide: leave none behind.
    ~PushNotificationServiceResourceTest() override
    {
        // Uses a temporary resource because a test may already have reset the fixture's own.
        CPushNotificationServiceResource(manager, std::make_shared<spdlog::logger>("pns", sink))
            .SetVerifyCertificateChainDelegate({});
    }

    bool Logged(const std::string& text) const
    {
        for (const auto& line : sink->last_formatted())
        {
            if (line.find(text) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    // Keeps only the last 64 messages, so Logged can miss a line that many later ones have pushed
    // out. It is declared before resource, whose logger is built from it.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    std::shared_ptr<CModuleManager> manager = std::make_shared<CModuleManager>();
    std::shared_ptr<CPushNotificationServiceResource> resource =
        std::make_shared<CPushNotificationServiceResource>(manager,
                                                           std::make_shared<spdlog::logger>("pns", sink));
};

// Copies the bytes out instead of casting the pointer, since a char buffer gives no alignment
// guarantee. The caller must keep offset + 4 within the block.
std::uint32_t Field(const std::vector<char>& block, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, sizeof(value));
    return value;
}

// A text field is a pair of words: the size, then the offset of the text from the start of the
// block. The size counts the terminating zero, which is cut off here; size 0 means there is no
// text.
std::string TextField(const std::vector<char>& block, std::size_t offset)
{
    const auto size = Field(block, offset);
    return size == 0 ? std::string() : std::string(block.data() + Field(block, offset + 4), size - 1);
}

TEST_F(PushNotificationServiceResourceTest, ConfigurationBlockCarriesTheSettings)
{
    namespace Config = ModuleHost::PushConfig;
    ::Brix::Common::DataDefinition::Common::HttpProxy proxy;
    proxy.set_server("proxy.example");
    proxy.set_port(3128);
    resource->Configure(1500, "", &proxy, "instance-7");
    const auto block = ModuleHost::StandIn::LastConfiguration();
    EXPECT_EQ(Field(block, Config::kVersionOffset), 6u);
    EXPECT_EQ(Field(block, Config::kTotalSizeOffset), block.size());
    EXPECT_EQ(Field(block, Config::kOneOffset), 1u);
    EXPECT_EQ(Field(block, Config::kTimeoutOffset), 1500u);
    EXPECT_EQ(Field(block, Config::kClientIdentityOffset), 1u);  // empty identity: one zero byte
    // The fixed part of the block is 88 bytes long, and the first text starts right behind it.
    EXPECT_EQ(Field(block, Config::kClientIdentityOffset + 4), 88u);
    EXPECT_EQ(TextField(block, Config::kProxyAddressOffset), "proxy.example");
    EXPECT_EQ(Field(block, Config::kProxyPortOffset), 3128u);
    EXPECT_EQ(TextField(block, Config::kInstanceIdOffset), "instance-7");
    // Fixed part, then each text with its zero: 1 for the empty identity, 13 + 1 for the proxy
    // address and 10 + 1 for the instance id, 114 bytes in total.
    EXPECT_EQ(block.size(), 88u + 1 + 14 + 11);
}

TEST_F(PushNotificationServiceResourceTest, ListenersChangeAtTheNextDispatch)
{
    std::vector<std::string> seen;
    std::uint64_t second = 0;
    const auto first = resource->AddListener(
        [&](const std::string& text, const std::string& bytes)
        {
            seen.push_back("1:" + text + "/" + bytes);
            // Adds the second listener from inside a dispatch, and only once. It misses the "wake"
            // message being delivered at that moment and first hears "again".
            if (second == 0)
            {
                second = resource->AddListener(
                    [&](const std::string& t, const std::string&) { seen.push_back("2:" + t); }, {});
            }
        },
        [&](const std::string& token) { seen.push_back("token:" + token); });
    ASSERT_TRUE(ModuleHost::StandIn::DeliverMessage("wake", "up"));
    ASSERT_TRUE(ModuleHost::StandIn::DeliverMessage("again", ""));
    ASSERT_TRUE(ModuleHost::StandIn::DeliverToken("tok"));  // the second listener has no token function
    // Once the first listener is removed, "last" reaches only the second.
    resource->RemoveListener(first);
    ModuleHost::StandIn::DeliverMessage("last", "");
    resource->RemoveListener(second);
    EXPECT_THAT(seen, ElementsAre("1:wake/up", "1:again/", "2:again", "token:tok", "2:last"));
}

TEST_F(PushNotificationServiceResourceTest, TopicsDeliverToTheirSubscribers)
{
    EXPECT_EQ(resource->CreateTopic("news", false), "news");
    std::vector<std::string> got;
    const auto a = resource->Subscribe(
        "news", [&](const std::string& t, const std::string& p) { got.push_back("a " + t + " " + p); });
    const auto b = resource->Subscribe(
        "news", [&](const std::string& t, const std::string& p) { got.push_back("b " + t + " " + p); });
    EXPECT_NE(a, b);
    resource->Publish("news", "one");
    // After this only the second subscription is left, so "two" is received once while "one" was
    // received twice.
    resource->Unsubscribe(a);
    resource->Unsubscribe(a);  // unknown now: no backend call, no error
    resource->Publish("news", "two");
    resource->Unsubscribe(b);
    EXPECT_THAT(got, ElementsAre("a news one", "b news one", "b news two"));

    // Creating a topic that already exists succeeds here and returns its name again.
    EXPECT_EQ(resource->CreateTopic("news", true), "news");
    resource->DeleteTopic("news");
    EXPECT_THAT(
        [&] { resource->Publish("news", "x"); },
        ThrowsMessage<std::runtime_error>("Error calling PNS API 'PnsPublish' (return code = 20100)"));
}

TEST_F(PushNotificationServiceResourceTest, FailedSubscriptionIsRolledBack)
{
    resource->CreateTopic("t", false);
    // Makes the backend answer the subscribe command with 9; setting the result to 0 further down
    // lifts the failure again.
    ModuleHost::StandIn::FailCommand(20005, 9);
    EXPECT_THAT([&] { resource->Subscribe("t", [](const std::string&, const std::string&) {}); },
                ThrowsMessage<std::runtime_error>("Error calling PNS API 'PnsSubscribe' (return code = 9)"));
    ModuleHost::StandIn::FailCommand(20005, 0);
    resource->Publish("t", "nobody listens");
    resource->DeleteTopic("t");

    // With the backend module removed, the same kind of exception carries status 7015 instead of a
    // code from the backend.
    manager->SetModule(ModuleHost::kModulePushBackend, nullptr);
    EXPECT_THAT(
        [&] { resource->DeleteTopic("t"); },
        ThrowsMessage<std::runtime_error>("Error calling PNS API 'PnsDeleteTopic' (return code = 7015)"));
}

TEST_F(PushNotificationServiceResourceTest, CertificateChainResults)
{
    const std::uint8_t chain[] = {1, 2, 3};
    // The value 99 is none of the verdicts used below, so finding it unchanged shows that nothing
    // is written when no delegate is set.
    std::uint32_t verdict = 99;
    EXPECT_EQ(resource->VerifyCertificateChain(chain, 3, 0, "broker", &verdict), 7000u);
    EXPECT_EQ(verdict, 99u);
    EXPECT_TRUE(Logged("PushNotificationServiceResource: cannot call 'VerifyCertificateChainDelegate'"));

    resource->SetVerifyCertificateChainDelegate(
        [](const std::vector<std::uint8_t>& bytes, const std::string& host)
        {
            if (host == "throws")
            {
                throw std::runtime_error("bad chain");
            }
            return bytes.size() == 3 && host == "broker";
        });
    // The return value says only whether the check could be carried out. The outcome is in
    // verdict: 0 when the delegate accepts the chain, 42 when it rejects it, with a return value
    // of 0 both times.
    EXPECT_EQ(resource->VerifyCertificateChain(chain, 3, 0, "broker", &verdict), 0u);
    EXPECT_EQ(verdict, 0u);
    EXPECT_EQ(resource->VerifyCertificateChain(chain, 3, 0, "other", &verdict), 0u);
    EXPECT_EQ(verdict, 42u);

    const struct
    {
        const char* host;
        std::uint32_t* verdict;
        // A null host, a null verdict pointer and a throwing delegate all give 7013, so only the
        // log line tells them apart. The exception does not leave the call.
        const char* logged;
    } failures[] = {{nullptr, &verdict, "hostname is NULL"},
                    {"broker", nullptr, "result is NULL"},
                    {"throws", &verdict, "failed calling 'VerifyCertificateChainDelegate': bad chain"}};
    for (const auto& f : failures)
    {
        SCOPED_TRACE(f.logged);
        EXPECT_EQ(resource->VerifyCertificateChain(chain, 3, 0, f.host, f.verdict), 7013u);
        EXPECT_TRUE(Logged(f.logged));
    }
}

TEST_F(PushNotificationServiceResourceTest, ForwarderAnswersZeroOnceTheServiceIsGone)
{
    resource->SetVerifyCertificateChainDelegate([](const std::vector<std::uint8_t>&, const std::string&)
                                                { return false; });
    // Built from the shared pointer, but it does not keep the service alive: the reset below is
    // enough to end it.
    CCertificateChainForwarder forward{resource};
    const std::uint8_t chain[] = {1};
    std::uint32_t verdict = 7;
    EXPECT_EQ(forward(chain, 1, 0, "broker", &verdict), 0u);
    EXPECT_EQ(verdict, 42u);

    // The delegate is still set at this point, so the untouched 7 is due to the service being
    // gone. The return value is 0 as before, and only the unchanged verdict shows that no check
    // was made.
    resource.reset();
    verdict = 7;
    EXPECT_EQ(forward(chain, 1, 0, "broker", &verdict), 0u);
    EXPECT_EQ(verdict, 7u);
}

}  // namespace
}  // namespace Brix::Kernel::Common
