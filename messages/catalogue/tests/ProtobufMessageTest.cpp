/*
 * Pins down how CProtobufMessage, a message that wraps one generated protobuf object, behaves for
 * two instantiations: exception data and certificate revoke requests. Each alias ties a protobuf
 * class to its MessageType, and the tests fill the payload through operator-> or Get(). They cover
 * type numbers, fresh instances, a round trip through a stream, the texts of thrown errors and
 * carriage inside another message. The revoke request serves where a required field matters,
 * because it cannot be serialised without peerCertificateUuid.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "NetworkMessage/ConsoleApi/Security/rpcrevokepeercertificaterequest.pb.h"
#include "NetworkMessage/ConsoleApi/rpcexceptiondata.pb.h"
#include "infrastructure/protobuf/ProtoMessageEquals.h"
#include "messages/catalogue/ConsoleApi.h"
#include "messages/network-message/ProtobufMessage.h"

using namespace Brix::Common;
using NetworkMessage::CProtobufMessage;
using NetworkMessage::MessageType;
using testing::HasSubstr;
using testing::ThrowsMessage;

using CExceptionData =
    CProtobufMessage<NetworkMessage::ConsoleApi::RpcExceptionData, MessageType::RpcExceptionData>;
using CRevokeRequest = CProtobufMessage<NetworkMessage::ConsoleApi::Security::RpcRevokePeerCertificateRequest,
                                        MessageType::RpcRevokePeerCertificateRequest>;

TEST(ProtobufMessageTest, ReportsItsNumberWhateverItsContent)
{
    CExceptionData error;
    // Compares with literal numbers instead of enumerators, so renumbering the enum makes the test
    // fail.
    EXPECT_EQ(error.GetType(), static_cast<MessageType>(7));
    error->set_cause("boom");
    EXPECT_EQ(error.GetType(), static_cast<MessageType>(7));
    EXPECT_EQ(CRevokeRequest().GetType(), static_cast<MessageType>(87));
    EXPECT_EQ(error.GetContentSummary(), "-");
}

TEST(ProtobufMessageTest, InstancesCarryTheNumbersOfTheTable)
{
    EXPECT_TRUE(NetworkMessage::IsNetworkTypeOf<CExceptionData::Message>(CExceptionData::Type));
    EXPECT_TRUE(NetworkMessage::IsNetworkTypeOf<CRevokeRequest::Message>(CRevokeRequest::Type));
    // The counter-example: a valid number paired with another message's class must be refused.
    EXPECT_FALSE(NetworkMessage::IsNetworkTypeOf<CRevokeRequest::Message>(MessageType::RpcExceptionData));
}

TEST(ProtobufMessageTest, CreateEmptyMakesAFreshObjectOfTheSameClass)
{
    CExceptionData error;
    error->set_cause("boom");
    const auto empty = error.CreateEmpty();
    ASSERT_NE(empty, nullptr);
    // The cast proves that the new object has the concrete class, which the type number alone
    // would not.
    auto* typed = dynamic_cast<CExceptionData*>(empty.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_FALSE(typed->Get().has_cause());
    EXPECT_EQ(empty->GetType(), error.GetType());
    // Making the empty object must leave the source's content untouched.
    EXPECT_EQ(error->cause(), "boom");
}

TEST(ProtobufMessageTest, SerialisedAndParsedMessageEqualsTheOriginal)
{
    CRevokeRequest request;
    request->mutable_peercertificateuuid()->set_uuid("00000000-0000-0000-0000-000000000009");
    request->set_description("lost");
    std::stringstream stream;
    request.Serialize(stream);
    CRevokeRequest parsed;
    parsed.Deserialize(stream);
    EXPECT_TRUE(Protobuf::ProtoMessageEquals(parsed.Get(), request.Get()));
}

TEST(ProtobufMessageTest, IncompleteMessageIsNotSerialised)
{
    CRevokeRequest request;
    request->set_description("lost");
    std::stringstream stream;
    // The whole text must match, including the two spaces after "type" and the missing field's
    // name in parentheses.
    EXPECT_THAT(
        [&] { request.Serialize(stream); },
        ThrowsMessage<std::runtime_error>(
            "Serialization failed using protobuf, message of type  "
            "Brix.Common.NetworkMessage.ConsoleApi.Security.RpcRevokePeerCertificateRequest is incomplete "
            "(peerCertificateUuid)"));
    // The refusal has to come before any output, so no partial message is left in the stream.
    EXPECT_TRUE(stream.str().empty());
}

TEST(ProtobufMessageTest, StreamFailuresAreReported)
{
    CExceptionData error;
    error->set_cause("boom");
    std::ostringstream broken;
    // The message itself can be serialised here; the bad stream alone causes the failure, hence
    // the shorter text without a type or field name.
    broken.setstate(std::ios::badbit);
    EXPECT_THAT([&] { error.Serialize(broken); },
                ThrowsMessage<std::runtime_error>("Serialization failed using protobuf"));

    std::istringstream garbage(std::string("\xff\xff\xff\xff", 4));
    CExceptionData parsed;
    EXPECT_THAT([&] { parsed.Deserialize(garbage); },
                ThrowsMessage<std::runtime_error>("Deserialization failed using protobuf"));

    // A parse that lacks a required field fails too.
    std::istringstream partial(std::string("\x1a\x04lost", 6));
    CRevokeRequest request;
    EXPECT_THAT([&] { request.Deserialize(partial); },
                ThrowsMessage<std::runtime_error>("Deserialization failed using protobuf"));
}

TEST(ProtobufMessageTest, TravelsInsideTheConsoleDataMessages)
{
    auto wrapped = std::make_shared<CExceptionData>();
    wrapped->Get().set_cause("boom");
    Message::ConsoleApi::CSendConsoleApiData reply;
    reply.SetData(wrapped);
    reply.SetReadOnly();
    EXPECT_EQ(reply.GetData()->GetType(), MessageType::RpcExceptionData);
    // Comparing addresses shows that the reply shares the wrapped message and does not copy it.
    EXPECT_EQ(reply.GetData().get(), wrapped.get());
}
