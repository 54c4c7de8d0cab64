/*
 * Checks the functions that write enrolment answers and those that read identifiers back out of
 * requests and answers. Messages are written as protobuf text and parsed, so each test is a table
 * of inputs and expected results. Builders are judged by comparing the whole message, accessors by
 * their return value together with what they leave in the output string. The text form can tell a
 * missing nested message from one that is present but empty, and several rows depend on that
 * difference.
 */
#include "security/authentication/EnrollmentResponses.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "security/authentication/EnrollmentMessageAccessors.h"

namespace Brix::Testing
{
namespace
{

namespace Server = Brix::Authentication::Server;
namespace Proto = Brix::Common::Services::Authentication;
using Failure = Proto::DeviceEnrollmentFailureResult;

constexpr const char* kTicket = "0b7f5c2e-1d3a-4e8b-9c6f-2a1d0e9b8c7a";
constexpr const char* kDevice = "3f2e1d0c-9b8a-4c7d-8e6f-5a4b3c2d1e0f";

// The check is a non-fatal EXPECT because the fatal ASSERT macros need a function that returns
// void. Text that does not parse is therefore reported and fails the test, but the caller still
// gets a message and carries on.
Proto::RPCEnrollmentResponse FromText(const std::string& text)
{
    Proto::RPCEnrollmentResponse response;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &response)) << text;
    return response;
}

// Each builder on an empty response, and on one that already holds a failure,
// gives exactly the expected message.
TEST(EnrollmentResponsesTest, BuildersWriteTheirFieldsAndKeepTheOthers)
{
    // Serves twice in the table: as the expected result of the pending builder and as the starting
    // point for the suspended one.
    const std::string pending =
        std::string(
            "result_type: FAILURE failure_response { enrollment_result { "
            "device_failure_result { error_type: DEVICE_REGISTRATION_PENDING "
            "new_device_uuid { uuid: \"") +
        kDevice + "\" } } error_description: \"Waiting for confirmation that device was created.\" } }";
    // Each row parses before, runs build on it and expects exactly after. The suspended row starts
    // from a pending answer: error type and description are replaced, while the new device
    // identifier has to survive. The last row starts from a success, and there the success branch
    // has to be gone once the failure is written.
    const struct
    {
        const char* name;
        std::string before;
        std::function<void(Proto::RPCEnrollmentResponse&)> build;
        std::string after;
    } cases[] = {
        {"failure", "", [](auto& r) { Server::SetFailureResponse(r, "boom", Failure::SERVER_ERROR); },
         "result_type: FAILURE failure_response { enrollment_result { device_failure_result { error_type: "
         "SERVER_ERROR } error_description: \"boom\" } }"},
        {"registration pending", "", [](auto& r) { Server::SetRegistrationPendingResponse(r, kDevice); },
         pending},
        {"creation suspended keeps the pending device", pending,
         [](auto& r) { Server::SetCreationSuspendedResponse(r, kTicket); },
         std::string("result_type: FAILURE failure_response { enrollment_result { device_failure_result { "
                     "error_type: DEVICE_CREATION_SUSPENDED clonning_validation { uuid { uuid: \"") +
             kTicket + "\" } } new_device_uuid { uuid: \"" + kDevice +
             "\" } } error_description: \"Device creation suspended: Administrator's confirmation about "
             "detected cloning required.\" } }"},
        {"salt required, both identifiers empty", "", [](auto& r) { Server::SetSaltRequiredResponse(r, ""); },
         "result_type: FAILURE failure_response { enrollment_result { device_failure_result { error_type: "
         "INVALID_DEVICE_HARDWARE_SALT } error_description: \"Salt required but not set.\" } }"},
        {"salt required with both", "", [](auto& r) { Server::SetSaltRequiredResponse(r, kTicket, kDevice); },
         std::string("result_type: FAILURE failure_response { enrollment_result { device_failure_result { "
                     "error_type: INVALID_DEVICE_HARDWARE_SALT clonning_validation { uuid { uuid: \"") +
             kTicket + "\" } } new_device_uuid { uuid: \"" + kDevice +
             "\" } } error_description: \"Salt required but not set.\" } }"},
        {"a success answer becomes a failure",
         "result_type: SUCCESS success_response { enrollment_result { } }",
         [](auto& r) { Server::SetFailureResponse(r, "late", Failure::TEMPORARILY_UNAVAILABLE); },
         "result_type: FAILURE failure_response { enrollment_result { device_failure_result { error_type: "
         "TEMPORARILY_UNAVAILABLE } error_description: \"late\" } }"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto response = FromText(c.before);
        c.build(response);
        const auto expected = FromText(c.after);
        // Equals also compares which fields are present, so a builder that leaves behind an extra,
        // empty nested message fails here even though all the values would read the same.
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(response, expected))
            << response.ShortDebugString();
    }
}

TEST(EnrollmentResponsesTest, ValidateDeviceRequestNamesWhatIsMissing)
{
    // The first rows lack both parts and expect the UUID message, so the UUID is checked before
    // the fingerprint. A credential alone is not enough: entity_id must be present in it, though
    // it may be empty. The same goes for device_request, which needs a fingerprint inside, and a
    // local user request does not stand in for it.
    const struct
    {
        const char* request;
        const char* error;  // nullptr: valid
    } cases[] = {
        {"", "Device UUID is not set"},
        {"request { device_request { fingerprint { } } }", "Device UUID is not set"},
        {"request { credential { } device_request { fingerprint { } } }", "Device UUID is not set"},
        {"request { credential { entity_id { } } }", "Device fingerprint is not set"},
        {"request { credential { entity_id { } } device_request { } }", "Device fingerprint is not set"},
        {"request { credential { entity_id { } } local_user_request { } }", "Device fingerprint is not set"},
        {"request { credential { entity_id { } } device_request { fingerprint { } } }", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        Proto::RPCEnrollmentRequest request;
        // Fatal on purpose: a row that does not parse would leave the request incomplete and make
        // the checks after it meaningless.
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.request, &request));
        Proto::RPCEnrollmentResponse response;
        EXPECT_EQ(Server::ValidateDeviceRequest(request, response), c.error == nullptr);
        if (c.error == nullptr)
        {
            // A size of zero means that no field was set, so a valid request leaves the response
            // untouched.
            EXPECT_EQ(response.ByteSizeLong(), 0u);
            continue;
        }
        EXPECT_EQ(response.result_type(), Proto::FAILURE);
        const auto& result = response.failure_response().enrollment_result();
        EXPECT_EQ(result.error_description(), c.error);
        // Both messages share one error type, so only the description tells a caller which part
        // was missing.
        EXPECT_EQ(result.device_failure_result().error_type(), Failure::INVALID_REQUEST);
    }
}

TEST(EnrollmentResponsesTest, FailureAccessorsReadOnlyWhatIsThere)
{
    // The output string starts with a known marker. An accessor that answers false must leave it
    // alone, and one that cleared it first would be caught.
    const std::string untouched = "untouched";
    // The pending flag and the identifiers are independent: the third row is pending without
    // naming a device, and the fourth names a device without being pending.
    const struct
    {
        const char* failure;
        bool pending;
        const char* newDevice;  // nullptr: accessor answers false
        const char* ticket;
    } cases[] = {
        {"", false, nullptr, nullptr},
        {"enrollment_result { unknown_request_failure_result { } }", false, nullptr, nullptr},
        {"enrollment_result { device_failure_result { error_type: DEVICE_REGISTRATION_PENDING } }", true,
         nullptr, nullptr},
        {"enrollment_result { device_failure_result { new_device_uuid { uuid: \"N\" } } }", false, "N",
         nullptr},
        {"enrollment_result { device_failure_result { new_device_uuid { uuid: \"\" } } }", false, "",
         nullptr},
        {"enrollment_result { device_failure_result { clonning_validation { uuid { uuid: \"T\" } } } }",
         false, nullptr, "T"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.failure);
        Proto::RPCEnrollmentFailureResponse failure;
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.failure, &failure));
        EXPECT_EQ(Server::IsRegistrationPending(failure), c.pending);
        std::string out = untouched;
        EXPECT_EQ(Server::GetFailureNewDeviceUuid(failure, out), c.newDevice != nullptr);
        EXPECT_EQ(out, c.newDevice ? c.newDevice : untouched);
        // The marker is put back because the accessor before may have written to out. In the row
        // with device "N", the ticket check would otherwise find "N" where it expects the marker.
        out = untouched;
        EXPECT_EQ(Server::GetFailureCloningValidationUuid(failure, out), c.ticket != nullptr);
        EXPECT_EQ(out, c.ticket ? c.ticket : untouched);
    }
}

// The request accessors follow the same contract as the failure accessors: true and a written
// value, or false and an untouched string.
TEST(EnrollmentResponsesTest, RequestAccessorsReadOnlyWhatIsThere)
{
    const std::string untouched = "untouched";
    // The last two rows each set just one of the identifiers, so an accessor that read the other
    // one's field would fail. A local user request has no device part and must yield neither.
    const struct
    {
        const char* request;
        const char* ticket;  // nullptr: accessor answers false
        const char* newDevice;
    } cases[] = {
        {"", nullptr, nullptr},
        {"request { local_user_request { } }", nullptr, nullptr},
        {"request { device_request { } }", nullptr, nullptr},
        {"request { device_request { clonning_validation { uuid { uuid: \"T\" } } } }", "T", nullptr},
        {"request { device_request { new_device_uuid { uuid: \"N\" } } }", nullptr, "N"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        Proto::RPCEnrollmentRequest request;
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.request, &request));
        std::string out = untouched;
        EXPECT_EQ(Server::GetRequestCloningValidationUuid(request, out), c.ticket != nullptr);
        EXPECT_EQ(out, c.ticket ? c.ticket : untouched);
        // Reset for the same reason as above: in the row with ticket "T" the first accessor has
        // already overwritten the marker.
        out = untouched;
        EXPECT_EQ(Server::GetRequestNewDeviceUuid(request, out), c.newDevice != nullptr);
        EXPECT_EQ(out, c.newDevice ? c.newDevice : untouched);
    }
}

}  // namespace
}  // namespace Brix::Testing
