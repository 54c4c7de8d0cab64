// Agent-facing services and the public interface: method paths, message types and streaming flags
// read from the generated descriptors, and the HTTP routes read from the method options.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Services/Authentication/device_authentication_microservice.pb.h"
#include "Services/Authentication/device_enrollment.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"
#include "Services/Replication/rpc_common_definitions.pb.h"
#include "dotlorv/device_management/v1/devices.pb.h"
#include "google/api/annotations.pb.h"
#include "google/api/field_behavior.pb.h"
#include "google/api/http.pb.h"
#include "google/api/resource.pb.h"
#include "schemas/SchemaRegistry.h"

namespace
{
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::MethodDescriptor;

// Registration is requested before the pool is handed out, so the helpers and tests below can look
// up descriptors in any order, and each test also works when it is run alone.
const DescriptorPool& Pool()
{
    Brix::Common::Schemas::EnsureSchemaFilesRegistered();
    return *DescriptorPool::generated_pool();
}

// "/package.Service/Method" -> its method descriptor.
const MethodDescriptor* FindMethod(std::string_view path)
{
    // The last slash divides service from method. In "/a.S/M" it is at index 4, so the service is
    // "a.S" and the method "M".
    const auto slash = path.rfind('/');
    // The empty check comes first because path[0] needs at least one character. A path with only
    // its leading slash, such as "/M", has slash == 0; the length slash - 1 would then wrap around
    // and take the whole rest as the service name.
    if (path.empty() || path[0] != '/' || slash == 0 || slash == std::string_view::npos)
        return nullptr;
    const std::string service(path.substr(1, slash - 1));
    const std::string method(path.substr(slash + 1));
    // The pool wants a dotted name, "a.S.M", and gives null if no such method is declared, so
    // callers must check the result.
    return Pool().FindMethodByName(service + "." + method);
}

// One row of the method table. The path starts with a slash, while the type names are full names
// without one. The views point into string literals, which last for the whole run.
struct ExpectedMethod
{
    std::string_view path;
    std::string_view request;
    std::string_view response;
    bool clientStreaming;
    bool serverStreaming;
};

// The table is both the list of lookups and the complete set of agent-facing methods, so a newly
// declared method needs a row here. Only GetStaticObjectsDataStream and the FileStore Upload
// stream, and both do so in the two directions.
const ExpectedMethod kAgentMethods[] = {
    {"/Brix.Common.Services.Authentication.EnrollmentService/EnrollEntity",
     "Brix.Common.Services.Authentication.RPCEnrollmentRequest",
     "Brix.Common.Services.Authentication.RPCEnrollmentResponse", false, false},
    {"/Brix.Common.Services.Authentication.EnrollmentService/GenerateDeviceFingerprintSalt",
     "Brix.Common.Services.Authentication.RPCGenerateDeviceFingerprintSaltRequest",
     "Brix.Common.Services.Authentication.RPCGenerateDeviceFingerprintSaltResponse", false, false},
    {"/Brix.Common.Services.Authentication.AuthenticationService/InitiateAuthentication",
     "Brix.Common.Services.Authentication.RPCInitiateAuthenticationRequest",
     "Brix.Common.Services.Authentication.RPCInitiateAuthenticationResponse", false, false},
    {"/Brix.Common.Services.Authentication.AuthenticationService/ExecuteAuthentication",
     "Brix.Common.Services.Authentication.RPCExecuteAuthenticationRequest",
     "Brix.Common.Services.Authentication.RPCExecuteAuthenticationResponse", false, false},
    {"/Brix.Common.Services.Authentication.AuthenticationService/SubmitAuthenticators",
     "Brix.Common.Services.Authentication.RPCSubmitAuthenticatorsRequest",
     "Brix.Common.Services.Authentication.RPCSubmitAuthenticatorsResponse", false, false},
    {"/Brix.Common.Services.Authentication.AuthenticationService/GetSessionToken",
     "Brix.Common.Services.Authentication.RPCGetSessionTokenRequest",
     "Brix.Common.Services.Authentication.RPCGetSessionTokenResponse", false, false},
    {"/Brix.Common.Microservices.Authentication.Authentication/Authenticate",
     "Brix.Common.Microservices.Authentication.DeviceAuthenticationRequest",
     "Brix.Common.Microservices.Authentication.DeviceAuthenticationResponse", false, false},
    {"/Brix.Common.Services.Replication.GetStaticObjects/GetStaticObjects",
     "Brix.Common.Services.Replication.GetStaticObjectsRequest",
     "Brix.Common.Services.Replication.GetStaticObjectsResponse", false, false},
    {"/Brix.Common.Services.Replication.GetStaticObjectsData/GetStaticObjectsData",
     "Brix.Common.Services.Replication.GetStaticObjectsDataRequest",
     "Brix.Common.Services.Replication.GetStaticObjectsDataResponse", false, false},
    {"/Brix.Common.Services.Replication.GetStaticObjectsDataStreaming/GetStaticObjectsDataStream",
     "Brix.Common.Services.Replication.GetStaticObjectsDataStreamRequest",
     "Brix.Common.Services.Replication.GetStaticObjectsDataStreamResponse", true, true},
    {"/Brix.Common.Services.Replication.PublishLog/PublishLog",
     "Brix.Common.Services.Replication.PublishLogRequest",
     "Brix.Common.Services.Replication.PublishLogResponse", false, false},
    {"/Brix.Common.Services.Replication.PublishLog/GetLogFilter",
     "Brix.Common.Services.Replication.GetLogFilterRequest",
     "Brix.Common.Services.Replication.GetLogFilterResponse", false, false},
    {"/Brix.Common.Services.Replication.PublishLog/CheckReplicationConsistency",
     "Brix.Common.Services.Replication.CheckReplicationConsistencyRequest",
     "Brix.Common.Services.Replication.CheckReplicationConsistencyResponse", false, false},
    {"/Brix.Common.Services.ServerInfo.GetServerInfo/GetServerInfo",
     "Brix.Common.Services.ServerInfo.GetServerInfoRequest",
     "Brix.Common.Services.ServerInfo.GetServerInfoResponse", false, false},
    {"/Brix.Common.Services.HealthCheck.ServerHealthcheck/ServerHealthcheck",
     "Brix.Common.Services.HealthCheck.ServerHealthcheckRequest",
     "Brix.Common.Services.HealthCheck.ServerHealthcheckResponse", false, false},
    {"/Brix.Common.Services.Encryption.EncryptionService/StoreRecoveryData",
     "Brix.Common.Services.Encryption.StoreRecoveryDataRequest",
     "Brix.Common.Services.Encryption.StoreRecoveryDataResponse", false, false},
    {"/Brix.Common.Microservices.FileStore.FileStore/Upload",
     "Brix.Common.Microservices.FileStore.UploadRequest",
     "Brix.Common.Microservices.FileStore.UploadResponse", true, true},
    {"/Brix.Common.Microservices.OpenXDRIngress.OpenXDRIngress/SendECSLogs",
     "Brix.Common.Microservices.OpenXDRIngress.SendECSLogsRequest",
     "Brix.Common.Microservices.OpenXDRIngress.SendECSLogsResponse", false, false},
    {"/Brix.Common.Microservices.OpenXDRIngress.OpenXDRIngress/SendECSTelemetryLogs",
     "Brix.Common.Microservices.OpenXDRIngress.SendECSTelemetryLogsRequest",
     "Brix.Common.Microservices.OpenXDRIngress.SendECSTelemetryLogsResponse", false, false},
};

// The reverse of FindMethod: service "a.S" with method "M" gives "/a.S/M", the form gRPC uses as
// the request path. Declared and expected methods are compared in this spelling.
std::string PathOf(const MethodDescriptor& method)
{
    return "/" + method.service()->full_name() + "/" + method.name();
}

// Every service method declared in schema files below the given root.
std::set<std::string> DeclaredPaths(std::string_view root)
{
    // A set makes the result independent of the order in which files and methods are listed, so it
    // can be compared directly with the expected paths.
    std::set<std::string> paths;
    for (const auto& name : Brix::Common::Schemas::SchemaFileNames())
    {
        // The root is a plain text prefix, so callers pass it with a trailing slash; "Services/"
        // does not match a directory whose name merely begins with "Services".
        if (!std::string_view(name).starts_with(root))
            continue;
        const auto* file = Pool().FindFileByName(name);
        // A listed file that is not in the pool adds nothing here. Its methods are then missing
        // from the set and show up when the caller compares.
        if (file == nullptr)
            continue;
        // Services can be declared only at file level, never inside messages, so these two loops
        // reach every method of the file.
        for (int s = 0; s < file->service_count(); ++s)
            for (int m = 0; m < file->service(s)->method_count(); ++m)
                paths.insert(PathOf(*file->service(s)->method(m)));
    }
    return paths;
}

TEST(AgentServicesTest, EveryMethodHasItsPathTypesAndStreaming)
{
    std::set<std::string> expected;
    for (const auto& want : kAgentMethods)
    {
        // Adds the path to each failure message in this iteration, since the checks below do not
        // name the method themselves.
        SCOPED_TRACE(std::string(want.path));
        expected.insert(std::string(want.path));
        const MethodDescriptor* method = FindMethod(want.path);
        // Ends the whole test at the first unknown path, because the pointer is used below. The
        // comparison of the full sets is then not reached.
        ASSERT_NE(method, nullptr);
        // Shows that taking the path apart and putting it together again gives the same text,
        // which the set comparison at the end relies on.
        EXPECT_EQ(PathOf(*method), want.path);
        EXPECT_EQ(method->input_type()->full_name(), want.request);
        EXPECT_EQ(method->output_type()->full_name(), want.response);
        EXPECT_EQ(method->client_streaming(), want.clientStreaming);
        EXPECT_EQ(method->server_streaming(), want.serverStreaming);
        // The service files use proto3, unlike the DataDefinition files, which are proto2. Unset
        // scalar fields therefore read as zero or empty, without declared defaults.
        EXPECT_EQ(method->file()->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
    }
    // No other agent-facing method is declared.
    std::set<std::string> declared = DeclaredPaths("Services/");
    // The console and public interfaces also have files below "Services/" but are not called by
    // agents, so their packages are taken out. The dot at the end of each prefix keeps a package
    // with a longer name from being dropped as well.
    std::erase_if(declared,
                  [](const std::string& p)
                  {
                      return p.starts_with("/Brix.Common.Services.GrpcConsoleApi.") ||
                             p.starts_with("/Brix.Common.Services.PublicApi.");
                  });
    // The comparison works in both directions: it fails for a declared method without a row and
    // for a row whose method is declared outside "Services/".
    EXPECT_EQ(declared, expected);
}

TEST(AgentServicesTest, ServicesLieBesideTheirMessages)
{
    // The first two services share a package but are declared in different files, so the package
    // alone does not tell which file to include.
    const struct
    {
        std::string_view service;
        std::string_view file;
    } cases[] = {
        {"Brix.Common.Services.Authentication.EnrollmentService",
         "Services/Authentication/rpc_enrollment.proto"},
        {"Brix.Common.Services.Authentication.AuthenticationService",
         "Services/Authentication/rpc_authentication.proto"},
        {"Brix.Common.Services.Encryption.EncryptionService",
         "Services/Encryption/rpc_store_recovery_data.proto"},
    };
    for (const auto& c : cases)
    {
        const auto* service = Pool().FindServiceByName(std::string(c.service));
        ASSERT_NE(service, nullptr) << c.service;
        // The file name is the path from the schema root, so moving a service to another file
        // fails here even if its full name stays the same.
        EXPECT_EQ(service->file()->name(), c.file);
    }
}

TEST(AgentServicesTest, ResultPartsExcludeEachOther)
{
    using namespace Brix::Common::Services::Authentication;
    RPCEnrollmentResponse response;
    response.set_result_type(SUCCESS);
    // Asking for the mutable part is enough to select it; the part itself stays empty.
    response.mutable_success_response();
    EXPECT_TRUE(response.has_success_response());
    response.set_result_type(FAILURE);
    // Selecting the failure part discards the success part, so one response cannot carry both.
    response.mutable_failure_response();
    EXPECT_FALSE(response.has_success_response());
    EXPECT_TRUE(response.has_failure_response());
    EXPECT_EQ(response.result_case(), RPCEnrollmentResponse::kFailureResponse);

    // An unset error type reads as its first value.
    DeviceEnrollmentFailureResult failure;
    // In proto3 an unset enum reads as value 0, here the SUCCESS of this message's own
    // enumeration, not the result type used above. An unfilled failure part thus reads SUCCESS, so
    // this field alone does not identify a failure.
    EXPECT_EQ(failure.error_type(), DeviceEnrollmentFailureResult::SUCCESS);
}

TEST(AgentServicesTest, ReservedNumbersStayUnused)
{
    // Each row lists numbers that must stay out of use. A field that reused one could be misread
    // by a peer still working with the earlier meaning.
    const struct
    {
        std::string_view message;
        std::vector<int> numbers;
    } cases[] = {
        {"Brix.Common.Microservices.Authentication.DeviceAuthenticationRequest", {1, 3}},
        {"Brix.Common.Services.Authentication.DeviceFingerprint", {1, 2, 4}},
        {"Brix.Common.Services.Authentication.CloningValidation", {8}},
        {"Brix.Common.Services.Authentication.DeviceEntity", {8}},
        {"Brix.Common.Services.Authentication.Hardware", {7}},
        {"Brix.Common.Microservices.FileStore.UploadRequest.Start", {3, 5}},
    };
    for (const auto& c : cases)
    {
        // Nested messages are found by their full name too, as with "UploadRequest.Start" in the
        // last row.
        const Descriptor* message = Pool().FindMessageTypeByName(std::string(c.message));
        ASSERT_NE(message, nullptr) << c.message;
        for (const int number : c.numbers)
        {
            // Being reserved and being unused are checked separately: a number that merely has no
            // field today would pass the second check but could still be assigned later.
            EXPECT_TRUE(message->IsReservedNumber(number)) << c.message << " " << number;
            EXPECT_EQ(message->FindFieldByNumber(number), nullptr) << c.message << " " << number;
        }
    }
    // The encryption package's status has no field 2, the replication one carries the error text there.
    const Descriptor* encryption =
        Pool().FindMessageTypeByName("Brix.Common.Services.Encryption.ResponseStatus");
    ASSERT_NE(encryption, nullptr);
    // Both packages declare a ResponseStatus, but the two are different types. Code that handles
    // one cannot expect the error text when given the other.
    EXPECT_EQ(encryption->FindFieldByNumber(2), nullptr);
    const Descriptor* replication =
        Pool().FindMessageTypeByName("Brix.Common.Services.Replication.ResponseStatus");
    ASSERT_NE(replication, nullptr);
    // Guards the pointer before the name is read from it.
    ASSERT_NE(replication->FindFieldByNumber(2), nullptr);
    EXPECT_EQ(replication->FindFieldByNumber(2)->name(), "extended_error_text");
}

TEST(AgentServicesTest, DeviceAuthenticationPasswordIsBytes)
{
    Brix::Common::Microservices::Authentication::DeviceAuthenticationRequest request;
    // The explicit length is needed because the third byte is zero. Built from the literal alone,
    // the string would end after two bytes.
    const std::string raw("\xff\xfe\x00\x80", 4);  // not UTF-8
    request.set_password(raw);
    Brix::Common::Microservices::Authentication::DeviceAuthenticationRequest parsed;
    // A proto3 string field must hold valid UTF-8 and would make this parse fail, while a bytes
    // field carries any content. The round trip therefore fails if the field type is changed to
    // string.
    ASSERT_TRUE(parsed.ParseFromString(request.SerializeAsString()));
    EXPECT_EQ(parsed.password(), raw);
}

// One HTTP binding in comparable form. The path keeps its placeholders, such as {group_uuid}. A
// body of "*" maps all request fields not bound by the path to the HTTP body, and an empty one
// means that no body is used.
struct Route
{
    std::string verb;
    std::string path;
    std::string body;
    // Compares verb, path and body, so two routes are equal only if all three match exactly.
    bool operator==(const Route&) const = default;
};

// GoogleTest uses this operator to print routes in failure messages, for example: GET /v1/groups
// body "". Without it the report would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Route& r)
{
    return os << r.verb << " " << r.path << " body \"" << r.body << "\"";
}

// One method with its main route and its additional bindings. Request and response types are not
// listed because the test derives them from the method name.
struct ExpectedRoute
{
    std::string service;
    std::string method;
    Route route;
    // The order matters: entries are compared by position with the additional bindings of the
    // rule. It is empty for methods with a single route.
    std::vector<Route> further;
};

// The complete public interface, one row per method. POST rows use the body "*", while GET and
// DELETE rows have none. Each method of the asset_management Groups service has a second route
// with the same ending below "/asset-management". A new public method needs a row here, and the
// count at the end of the route test must rise with it.
const std::vector<ExpectedRoute> kPublicRoutes = {
    {"varn.dotlorv.asset_management.v1.Groups",
     "CreateGroup",
     {"POST", "/v1/groups", "*"},
     {{"POST", "/asset-management/v1/groups", "*"}}},
    {"varn.dotlorv.asset_management.v1.Groups",
     "GetGroup",
     {"GET", "/v1/groups/{group_uuid}", ""},
     {{"GET", "/asset-management/v1/groups/{group_uuid}", ""}}},
    {"varn.dotlorv.asset_management.v1.Groups",
     "BatchGetGroups",
     {"GET", "/v1/groups:batchGet", ""},
     {{"GET", "/asset-management/v1/groups:batchGet", ""}}},
    {"varn.dotlorv.asset_management.v1.Groups",
     "ListGroups",
     {"GET", "/v1/groups", ""},
     {{"GET", "/asset-management/v1/groups", ""}}},
    {"varn.dotlorv.asset_management.v1.Groups",
     "DeleteGroup",
     {"DELETE", "/v1/groups/{group_uuid}", ""},
     {{"DELETE", "/asset-management/v1/groups/{group_uuid}", ""}}},
    {"varn.dotlorv.asset_management.v1.Groups",
     "MoveGroup",
     {"POST", "/v1/groups/{group_uuid}:move", "*"},
     {{"POST", "/asset-management/v1/groups/{group_uuid}:move", "*"}}},
    {"varn.dotlorv.asset_management.v1.Groups",
     "RenameGroup",
     {"POST", "/v1/groups/{group_uuid}:rename", "*"},
     {{"POST", "/asset-management/v1/groups/{group_uuid}:rename", "*"}}},
    {"varn.dotlorv.automation.v1.DeviceTasks", "CreateTask", {"POST", "/v1/device_tasks", "*"}, {}},
    {"varn.dotlorv.automation.v1.DeviceTasks",
     "DeleteTask",
     {"DELETE", "/v1/device_tasks/{task_uuid}", ""},
     {}},
    {"varn.dotlorv.automation.v1.DeviceTasks",
     "DuplicateTask",
     {"POST", "/v1/device_tasks/{task_uuid}:duplicateTask", "*"},
     {}},
    {"varn.dotlorv.automation.v1.DeviceTasks", "GetTask", {"GET", "/v1/device_tasks/{task_uuid}", ""}, {}},
    {"varn.dotlorv.automation.v1.DeviceTasks",
     "ListTaskRuns",
     {"GET", "/v1/device_tasks/{task_uuid}/runs", ""},
     {}},
    {"varn.dotlorv.automation.v1.DeviceTasks", "ListTasks", {"GET", "/v1/device_tasks", ""}, {}},
    {"varn.dotlorv.automation.v1.DeviceTasks",
     "UpdateTaskTargets",
     {"POST", "/v1/device_tasks/{task_uuid}:updateTaskTargets", "*"},
     {}},
    {"varn.dotlorv.automation.v1.DeviceTasks",
     "UpdateTaskTriggers",
     {"POST", "/v1/device_tasks/{task_uuid}:updateTaskTriggers", "*"},
     {}},
    {"varn.dotlorv.device_management.v1.Devices", "BatchGetDevices", {"GET", "/v1/devices:batchGet", ""}, {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "DeleteDevice",
     {"DELETE", "/v1/devices/{device_uuid}", ""},
     {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "EnrollByHardware",
     {"POST", "/v1/devices:enrollByHardware", "*"},
     {{"POST", "/v1/devices/{device.uuid}:enrollByHardware", "*"}}},
    {"varn.dotlorv.device_management.v1.Devices", "GetDevice", {"GET", "/v1/devices/{device_uuid}", ""}, {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "ImportDeviceBatch",
     {"POST", "/v1/devices:batchImport", "*"},
     {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "ListDevicesDelta",
     {"GET", "/v1/devices:listDelta", ""},
     {}},
    {"varn.dotlorv.device_management.v1.Devices", "ListDevices", {"GET", "/v1/devices", ""}, {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "MoveDevice",
     {"POST", "/v1/devices/{device_uuid}:move", "*"},
     {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "RenameDevice",
     {"POST", "/v1/devices/{device_uuid}:rename", "*"},
     {{"POST", "/v1/devices/{device_uuid}:renameDevice", "*"}}},
    {"varn.dotlorv.device_management.v1.Devices",
     "ReportDeviceIdentityCollision",
     {"POST", "/v1/devices/{device_uuid}:reportDeviceIdentityCollision", "*"},
     {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "ReportDeviceIdentitySplit",
     {"POST", "/v1/devices:reportDeviceIdentitySplit", "*"},
     {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "SetMasterDevice",
     {"POST", "/v1/devices/{device_uuid}:setMasterDervice", "*"},
     {}},
    {"varn.dotlorv.device_management.v1.Devices",
     "UnsetMasterDevice",
     {"POST", "/v1/devices/{device_uuid}:unsetMasterDevice", "*"},
     {}},
    {"varn.dotlorv.device_management.v1.DeviceGroups", "ListGroups", {"GET", "/v1/device_groups", ""}, {}},
    {"varn.dotlorv.device_management.v1.DeviceGroups",
     "ListMemberDevices",
     {"GET", "/v1/device_groups/{group_uuid}/devices", ""},
     {}},
    {"varn.dotlorv.policy_management.v2.Policies", "CreatePolicy", {"POST", "/v2/policies", "*"}, {}},
    {"varn.dotlorv.policy_management.v2.Policies",
     "DeletePolicy",
     {"DELETE", "/v2/policies/{policy_uuid}", ""},
     {}},
    {"varn.dotlorv.policy_management.v2.Policies",
     "GetPolicy",
     {"GET", "/v2/policies/{policy_uuid}", ""},
     {}},
    {"varn.dotlorv.policy_management.v2.Policies", "ListPolicies", {"GET", "/v2/policies", ""}, {}},
    {"varn.dotlorv.policy_management.v2.PolicyAssignments",
     "AssignPolicy",
     {"POST", "/v2/policy-assignments", "*"},
     {}},
    {"varn.dotlorv.policy_management.v2.PolicyAssignments",
     "GetPolicyAssignment",
     {"GET", "/v2/policy-assignments/{assignment_uuid}", ""},
     {}},
    {"varn.dotlorv.policy_management.v2.PolicyAssignments",
     "ListPolicyAssignments",
     {"GET", "/v2/policy-assignments", ""},
     {}},
    {"varn.dotlorv.policy_management.v2.PolicyAssignments",
     "UnassignPolicy",
     {"DELETE", "/v2/policy-assignments/{assignment_uuid}", ""},
     {}},
    {"varn.dotlorv.policy_management.v2.PolicyAssignments",
     "UpdatePolicyAssignmentRanking",
     {"POST", "/v2/policy-assignments/{assignment_uuid}:updateRanking", "*"},
     {}},
    {"varn.dotlorv.configuration_management.v2.ConfigurationManager",
     "BatchGetConfigurationValues",
     {"POST", "/v2/configuration:batchGetValues", "*"},
     {}},
    {"varn.dotlorv.configuration_management.v2.ConfigurationManager",
     "GetConfigurationValue",
     {"GET", "/v2:configuration:getValue", ""},
     {}},
    {"Brix.Common.Services.PublicApi.Authentication", "GetTokens", {"POST", "/GetTokens", "*"}, {}},
    {"Brix.Common.Services.PublicApi.InternalSettings",
     "SetSmtpCredentials",
     {"POST", "/SetSmtpCredentials", "*"},
     {}},
    {"Brix.Common.Services.PublicApi.InternalSettings",
     "SetAgentCertificate",
     {"POST", "/SetAgentCertificate", "*"},
     {}},
};

// Turns a rule into a Route. The pattern is a oneof, so a rule holds a single verb with its path;
// additional bindings are rules as well and go through the same function.
Route RouteOf(const google::api::HttpRule& rule)
{
    switch (rule.pattern_case())
    {
        case google::api::HttpRule::kGet:
            return {"GET", rule.get(), rule.body()};
        case google::api::HttpRule::kPut:
            return {"PUT", rule.put(), rule.body()};
        case google::api::HttpRule::kPost:
            return {"POST", rule.post(), rule.body()};
        case google::api::HttpRule::kDelete:
            // The accessor ends in an underscore because delete is a C++ keyword.
            return {"DELETE", rule.delete_(), rule.body()};
        case google::api::HttpRule::kPatch:
            return {"PATCH", rule.patch(), rule.body()};
        default:
            // Covers a rule with no pattern and one with a custom verb. No row in the table uses
            // "?", so such a rule fails the comparison and is easy to spot in the output.
            return {"?", "", rule.body()};
    }
}

TEST(PublicInterfaceTest, EveryMethodHasItsHttpRoutes)
{
    std::set<std::string> expected;
    for (const auto& want : kPublicRoutes)
    {
        // Builds the form that FindMethod and PathOf use, for example
        // "/varn.dotlorv.device_management.v1.Devices/GetDevice".
        const std::string path = "/" + want.service + "/" + want.method;
        SCOPED_TRACE(path);
        expected.insert(path);
        const MethodDescriptor* method = FindMethod(path);
        ASSERT_NE(method, nullptr);
        // Public methods take one request and give one response; the table has no streaming
        // columns because this holds for every row.
        EXPECT_FALSE(method->client_streaming());
        EXPECT_FALSE(method->server_streaming());
        const std::string package = method->service()->file()->package();
        // The types must lie in the service's own package and be named after the method:
        // CreateGroup in varn.dotlorv.asset_management.v1 takes
        // varn.dotlorv.asset_management.v1.CreateGroupRequest. Sharing a request or response type
        // between two methods would fail here.
        EXPECT_EQ(method->input_type()->full_name(), package + "." + want.method + "Request");
        EXPECT_EQ(method->output_type()->full_name(), package + "." + want.method + "Response");

        // GetExtension returns an empty default rule if the option is missing, so its presence is
        // checked first to give a clear failure.
        ASSERT_TRUE(method->options().HasExtension(google::api::http));
        const google::api::HttpRule& rule = method->options().GetExtension(google::api::http);
        EXPECT_EQ(RouteOf(rule), want.route);
        // The equal sizes must be certain before the loop, which uses the same index for both
        // lists. With a mere EXPECT, a rule with more bindings than the row would read past the
        // end of the vector.
        ASSERT_EQ(rule.additional_bindings_size(), static_cast<int>(want.further.size()));
        for (int i = 0; i < rule.additional_bindings_size(); ++i)
            EXPECT_EQ(RouteOf(rule.additional_bindings(i)), want.further[static_cast<std::size_t>(i)]);

        // The route is the only option of the method.
        google::protobuf::MethodOptions rest = method->options();
        // The descriptor's options are constant, so the route is removed from a copy.
        rest.ClearExtension(google::api::http);
        // The size also counts unknown fields, so even an option whose extension is not linked
        // into this program would be noticed.
        EXPECT_EQ(rest.ByteSizeLong(), 0u);
        // The service itself may carry no options at all.
        EXPECT_EQ(method->service()->options().ByteSizeLong(), 0u);
    }
    // The public interface lies below two roots: the versioned packages under "dotlorv/" and the
    // PublicApi files under "Services/". Both sets are joined before the comparison.
    std::set<std::string> declared = DeclaredPaths("dotlorv/");
    for (const auto& p : DeclaredPaths("Services/PublicApi/"))
        declared.insert(p);
    EXPECT_EQ(declared, expected);
    // The set drops repeated paths, so 44 also shows that no method has two rows in the table.
    EXPECT_EQ(expected.size(), 44u);
}

TEST(PublicInterfaceTest, OddRoutesAreKeptAsTheyStand)
{
    const auto routeOf = [](std::string_view path)
    {
        const MethodDescriptor* method = FindMethod(path);
        // An unknown method gives an empty Route instead of a null access, so a wrong path shows
        // up as a failed comparison.
        return method ? RouteOf(method->options().GetExtension(google::api::http)) : Route{};
    };
    // The path is compared letter for letter, because clients must send exactly this text to reach
    // the method.
    EXPECT_EQ(routeOf("/varn.dotlorv.device_management.v1.Devices/SetMasterDevice").path,
              "/v1/devices/{device_uuid}:setMasterDervice");
    // The extra parentheses around the expected Route are required: the preprocessor would
    // otherwise split the macro arguments at the commas inside the braces.
    EXPECT_EQ(routeOf("/varn.dotlorv.configuration_management.v2.ConfigurationManager/GetConfigurationValue"),
              (Route{"GET", "/v2:configuration:getValue", ""}));
}

TEST(PublicInterfaceTest, FieldBehavioursAndReferences)
{
    const Descriptor* device = Pool().FindMessageTypeByName("varn.dotlorv.device_management.v1.Device");
    ASSERT_NE(device, nullptr);
    const FieldDescriptor* uuid = device->FindFieldByName("uuid");
    ASSERT_NE(uuid, nullptr);
    EXPECT_EQ(uuid->number(), 1);
    // The option is repeated, since a field can have several behaviours at once, and so it needs
    // the repeated accessor.
    const auto& behaviours = uuid->options().GetRepeatedExtension(google::api::field_behavior);
    // Exactly one behaviour is expected, and the check must stop the test before element 0 is read
    // from an empty list.
    ASSERT_EQ(behaviours.size(), 1);
    EXPECT_EQ(behaviours.Get(0), google::api::IDENTIFIER);
    // Number and name are both reserved: the number protects the binary format, the name protects
    // JSON, where fields are identified by name.
    EXPECT_TRUE(device->IsReservedNumber(2));
    EXPECT_TRUE(device->IsReservedName("name"));

    const Descriptor* get =
        Pool().FindMessageTypeByName("varn.dotlorv.device_management.v1.GetDeviceRequest");
    ASSERT_NE(get, nullptr);
    const FieldDescriptor* ref = get->FindFieldByName("device_uuid");
    ASSERT_NE(ref, nullptr);
    // The reference holds the resource type as plain text, which the schema compiler does not
    // resolve. A renamed resource would go unnoticed without a check like this one.
    EXPECT_EQ(ref->options().GetExtension(google::api::resource_reference).type(),
              "varn.dotlorv.device_management.v1.Device");
}

TEST(PublicInterfaceTest, MuteFilterDistinguishesAbsentFromFalse)
{
    varn::dotlorv::device_management::v1::ListDevicesRequest request;
    EXPECT_FALSE(request.has_is_muted());
    // The filter is a wrapper message, not a plain bool. Setting false creates the wrapper, which
    // is written as an empty submessage; a plain proto3 bool would drop false on the wire and look
    // the same as an absent filter.
    request.mutable_is_muted()->set_value(false);
    varn::dotlorv::device_management::v1::ListDevicesRequest parsed;
    ASSERT_TRUE(parsed.ParseFromString(request.SerializeAsString()));
    // After the round trip the filter is still present with the value false, so a receiver can
    // tell "not muted" from "no filter" only by asking has_is_muted() first.
    EXPECT_TRUE(parsed.has_is_muted());
    EXPECT_FALSE(parsed.is_muted().value());

    varn::dotlorv::device_management::v1::ImportDeviceBatchResponse response;
    (*response.mutable_errors())["device-1"].set_code(3);
    // The errors form a map keyed by text. The bracket access above creates the entry on first
    // use, while at() requires the key to exist and so cannot add one by accident.
    EXPECT_EQ(response.errors().at("device-1").code(), 3);
}
}  // namespace
