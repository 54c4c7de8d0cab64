// The network message type table generated from the console schema files: numbers, names, pairing of
// requests and responses, and its look-up functions.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "schemas/NetworkMessageType.h"
#include "schemas/SchemaRegistry.h"

namespace
{
using Brix::Common::NetworkMessage::FindNetworkMessageType;
using Brix::Common::NetworkMessage::GetNetworkMessageTypeName;
using Brix::Common::NetworkMessage::GetNetworkMessageTypes;
using Brix::Common::NetworkMessage::MessageType;
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;

constexpr std::string_view kConsoleRoot = "NetworkMessage/ConsoleApi/";
constexpr std::string_view kConsolePackage = "Brix.Common.NetworkMessage.ConsoleApi";

// Enumerators are named after their messages.
static_assert(static_cast<int>(MessageType::RpcAuthLoginException) == 5);
static_assert(static_cast<int>(MessageType::RpcSessionNotValidException) == 6);
static_assert(static_cast<int>(MessageType::RpcExceptionData) == 7);
static_assert(static_cast<int>(MessageType::RpcKeepaliveRequest) == 8);
static_assert(static_cast<int>(MessageType::RpcAuthHubrpcLoginRequest) == 921);
static_assert(static_cast<int>(MessageType::RpcVerifySSLCertificateResponse) == 928);
// Fixed at compile time here and checked against the table's size below. The range 5 to 928 would
// hold 924 numbers, so 402 entries leave many gaps, and a number cannot serve as an index into the
// table.
static_assert(Brix::Common::NetworkMessage::NetworkMessageTypeCount == 402);

const DescriptorPool& Pool()
{
    // The generated pool knows only files whose generated code has registered itself, so
    // registration has to come before the pool is handed out.
    Brix::Common::Schemas::EnsureSchemaFilesRegistered();
    return *DescriptorPool::generated_pool();
}

// Keeps the order of SchemaFileNames. A name that the pool does not know stays in the list as a
// null pointer, so the tests assert each element before they use it.
std::vector<const FileDescriptor*> ConsoleFiles()
{
    std::vector<const FileDescriptor*> files;
    for (const auto& name : Brix::Common::Schemas::SchemaFileNames())
        if (std::string_view(name).starts_with(kConsoleRoot))
            files.push_back(Pool().FindFileByName(name));
    return files;
}

// Gives 0 for a message without a number. This cannot be mistaken for a real number, because the
// ordering test below requires each one to be above 0.
int Number(const Descriptor& message)
{
    const auto type = FindNetworkMessageType(message.full_name());
    return type ? static_cast<int>(*type) : 0;
}

TEST(NetworkMessageTypeTest, NumbersAndNamesAreUniqueAndOrdered)
{
    const auto entries = GetNetworkMessageTypes();
    ASSERT_EQ(entries.size(), 402u);
    std::set<int> numbers;
    std::set<std::string_view> names;
    // Starting from 0 makes the first number positive too. Each later number must exceed the one
    // before it, but need not follow it directly.
    int previous = 0;
    for (const auto& entry : entries)
    {
        const int number = static_cast<int>(entry.type);
        EXPECT_TRUE(numbers.insert(number).second) << number;
        EXPECT_TRUE(names.insert(entry.fullName).second) << entry.fullName;
        EXPECT_GT(number, previous);
        previous = number;
        EXPECT_TRUE(entry.fullName.starts_with(kConsolePackage)) << entry.fullName;
    }
    // As the entries ascend, checking both ends bounds the whole table to 5 through 928. The fatal
    // size check above keeps front and back from being called on an empty table.
    EXPECT_EQ(static_cast<int>(entries.front().type), 5);
    EXPECT_EQ(static_cast<int>(entries.back().type), 928);
}

TEST(NetworkMessageTypeTest, EveryEntryIsAGeneratedMessage)
{
    for (const auto& entry : GetNetworkMessageTypes())
    {
        const Descriptor* message = Pool().FindMessageTypeByName(std::string(entry.fullName));
        ASSERT_NE(message, nullptr) << entry.fullName;
        // No containing type means that the message is declared at the top level of its file and
        // not nested in another message.
        EXPECT_EQ(message->containing_type(), nullptr) << entry.fullName;
        EXPECT_EQ(message->file()->syntax(), FileDescriptor::SYNTAX_PROTO2) << entry.fullName;
    }
}

// Pins names to literal numbers. The round-trip test would still pass if the table and both
// look-ups shifted together; this one would fail.
TEST(NetworkMessageTypeTest, KnownNumbers)
{
    const struct
    {
        std::string_view fullName;
        int number;
    } cases[] = {
        {"Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginException", 5},
        {"Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcSessionNotValidException", 6},
        {"Brix.Common.NetworkMessage.ConsoleApi.RpcExceptionData", 7},
        {"Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcKeepaliveRequest", 8},
        {"Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcCreateStaticGroupRequest", 9},
        {"Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcImportComputersRequest", 20},
        {"Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcCreateComputerRequest", 21},
        {"Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcCreateComputerResponse", 22},
        {"Brix.Common.NetworkMessage.ConsoleApi.RpcPendingExceptionData", 34},
        {"Brix.Common.NetworkMessage.ConsoleApi.RpcGetPendingMessageResponse", 35},
        {"Brix.Common.NetworkMessage.ConsoleApi.RpcGetPendingMessageRequest", 36},
        {"Brix.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoRequest", 516},
        {"Brix.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoResponse", 517},
        {"Brix.Common.NetworkMessage.ConsoleApi.Common.RpcGetFilePartRequest", 623},
        {"Brix.Common.NetworkMessage.ConsoleApi.Common.RpcGetFilePartResponse", 624},
        {"Brix.Common.NetworkMessage.ConsoleApi.Notifications.RPCPublishIncidentsRequest", 896},
        {"Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthGrpcLoginRequest", 912},
        {"Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthGrpcLoginResponse", 913},
        {"Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthHubrpcLoginRequest", 921},
        {"Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthHubrpcLoginResponse", 922},
        {"Brix.Common.NetworkMessage.ConsoleApi.Config.RpcVerifySSLCertificateResponse", 928},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.fullName));
        const auto type = FindNetworkMessageType(c.fullName);
        // Fatal because the next lines dereference the optional; a miss therefore also ends the
        // test before the remaining cases.
        ASSERT_TRUE(type.has_value());
        EXPECT_EQ(static_cast<int>(*type), c.number);
        EXPECT_EQ(GetNetworkMessageTypeName(*type), c.fullName);
    }
}

TEST(NetworkMessageTypeTest, LookUpsOfUnknownNamesAndNumbersFindNothing)
{
    // Mostly near misses: the third differs from the name of number 921 only in the case of one
    // letter, the fourth and fifth are messages that exist but have no number, and the last adds
    // one letter to the name of number 7.
    const std::string_view names[] = {
        "",
        "RpcExceptionData",  // a short name is not a full name
        "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthhubrpcLoginRequest",
        "Brix.Common.NetworkMessage.ConsoleApi.Notifications.RpcGetNotificationsRequest",
        "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcCloseConnectionRequest",
        "Brix.Common.NetworkMessage.ConsoleApi.RpcExceptionDataX",
    };
    for (const auto name : names)
        EXPECT_FALSE(FindNetworkMessageType(name).has_value()) << name;
    // 0, 1 and 4 lie below the first number, 17 and 29 fall into gaps, 929 is just past the last
    // one, and -7 is a used number with its sign changed.
    for (const int number : {0, 1, 4, 17, 29, 929, -7})
        EXPECT_TRUE(GetNetworkMessageTypeName(static_cast<MessageType>(number)).empty()) << number;
}

TEST(NetworkMessageTypeTest, EveryNameAndNumberRoundTrips)
{
    for (const auto& entry : GetNetworkMessageTypes())
    {
        // An empty optional never equals a value, so a name that is not found fails here as well.
        EXPECT_EQ(FindNetworkMessageType(entry.fullName), entry.type);
        EXPECT_EQ(GetNetworkMessageTypeName(entry.type), entry.fullName);
    }
}

// The response of a request is the message of the file whose name has "response" in place of
// "request"; its number is the request's plus one. The exceptions are the reversed pending-message
// pair, the keep-alive (no response), and the computer import, answered by the create response.
TEST(NetworkMessageTypeTest, ResponsesFollowTheirRequests)
{
    const std::map<std::string, std::string> answeredElsewhere = {
        {"Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcImportComputersRequest",
         "Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcCreateComputerResponse"},
    };
    const std::set<std::string> withoutResponse = {
        "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcKeepaliveRequest",
    };
    // In this pair the response has the lower number: 35 answers request 36.
    const std::set<std::string> reversed = {
        "Brix.Common.NetworkMessage.ConsoleApi.RpcGetPendingMessageRequest",
    };

    int pairs = 0;
    std::map<std::string, int> answers;  // response -> number of requests it answers
    for (const FileDescriptor* file : ConsoleFiles())
    {
        ASSERT_NE(file, nullptr);
        const std::string name = file->name();
        const auto slash = name.rfind('/');
        const auto at = name.rfind("request");
        // Skips files without "request" in the file name itself; a match in a directory name lies
        // before the last slash and does not count. There is always a slash, since every name here
        // starts with the console root.
        if (at == std::string::npos || at < slash)
            continue;
        ASSERT_EQ(file->message_type_count(), 1) << name;
        const Descriptor& request = *file->message_type(0);
        const std::string requestName = request.full_name();
        SCOPED_TRACE(requestName);
        const int requestNumber = Number(request);
        // 7 is the length of "request". For a name ending in "x_request.proto", the part up to
        // "x_" is kept, "response" is put in, and ".proto" is appended again.
        const std::string responseFile = name.substr(0, at) + "response" + name.substr(at + 7);
        const FileDescriptor* response = Pool().FindFileByName(responseFile);

        if (withoutResponse.count(requestName))
        {
            // Should a response file appear for this request, the test fails here, which keeps the
            // list of exceptions in step with the schemas.
            EXPECT_EQ(response, nullptr);
            EXPECT_NE(requestNumber, 0);
            continue;
        }
        if (const auto other = answeredElsewhere.find(requestName); other != answeredElsewhere.end())
        {
            EXPECT_EQ(response, nullptr);
            const Descriptor* answer = Pool().FindMessageTypeByName(other->second);
            ASSERT_NE(answer, nullptr);
            EXPECT_NE(Number(*answer), 0);
            // The import adds to the count of its answer but not to pairs, because it has no
            // response file of its own.
            ++answers[other->second];
            continue;
        }
        ASSERT_NE(response, nullptr) << responseFile;
        ASSERT_EQ(response->message_type_count(), 1) << responseFile;
        const Descriptor& answer = *response->message_type(0);
        ++answers[answer.full_name()];
        // Counted before the number check, so that pairs without numbers are included in the
        // total.
        ++pairs;
        if (requestNumber == 0)
        {
            // Only the four messages of the front end's own two calls have no number.
            EXPECT_EQ(Number(answer), 0) << answer.full_name();
            continue;
        }
        // Request 516 expects 517, while the reversed request 36 expects 35.
        const int expected = reversed.count(requestName) ? requestNumber - 1 : requestNumber + 1;
        EXPECT_EQ(Number(answer), expected) << answer.full_name();
    }
    // Two of the 200 pairs have no numbers, which leaves 198 pairs, or 396 numbered messages, out
    // of the table's 402. The keep-alive and the computer import are two of the other six.
    EXPECT_EQ(pairs, 200);
    // One count comes from the import and one from RpcCreateComputerRequest, whose response file
    // this is.
    EXPECT_EQ(answers["Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcCreateComputerResponse"], 2);
    // Every numbered response is the answer of some request.
    for (const auto& entry : GetNetworkMessageTypes())
    {
        if (entry.fullName.ends_with("Response"))
        {
            // For a response that no request led to, operator[] inserts a count of 0, and the
            // check fails.
            EXPECT_GT(answers[std::string(entry.fullName)], 0) << entry.fullName;
        }
    }
}

// Each console file declares one top-level message; every one of them has a number except the
// two pairs that the front end answers itself.
TEST(NetworkMessageTypeTest, EveryConsoleMessageHasANumberButTheFrontEndsOwn)
{
    const std::set<std::string> unnumbered = {
        "Brix.Common.NetworkMessage.ConsoleApi.Notifications.RpcGetNotificationsRequest",
        "Brix.Common.NetworkMessage.ConsoleApi.Notifications.RpcGetNotificationsResponse",
        "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcCloseConnectionRequest",
        "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcCloseConnectionResponse",
    };
    const std::set<std::string> fileLevelEnums = {
        "Brix.Common.NetworkMessage.ConsoleApi.RpcGrpcStatusCode",
        "Brix.Common.NetworkMessage.ConsoleApi.RpcPendingMessageState",
        "Brix.Common.NetworkMessage.ConsoleApi.Notifications.NotificationEventId",
        "Brix.Common.NetworkMessage.ConsoleApi.Users.UserChoice",
    };
    std::size_t messages = 0;
    std::set<std::string> enums;
    for (const FileDescriptor* file : ConsoleFiles())
    {
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2) << file->name();
        EXPECT_EQ(file->service_count(), 0) << file->name();
        ASSERT_EQ(file->message_type_count(), 1) << file->name();
        // Only enums declared at file level are seen here, not those nested in messages. They are
        // gathered over all files and compared as a whole set, so an extra one fails the test just
        // as a missing one does.
        for (int i = 0; i < file->enum_type_count(); ++i)
            enums.insert(file->enum_type(i)->full_name());
        const Descriptor& message = *file->message_type(0);
        ++messages;
        // Compares two conditions, so it fails both when a message lacks its number and when one
        // of the four listed messages has gained one.
        EXPECT_EQ(Number(message) == 0, unnumbered.count(message.full_name()) == 1) << message.full_name();
    }
    // The 402 numbered messages plus the four without a number.
    EXPECT_EQ(messages, 406u);
    EXPECT_EQ(enums, fileLevelEnums);
}
}  // namespace
