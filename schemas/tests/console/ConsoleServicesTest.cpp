// The console interface: every service and method of the console front end, with its request and
// response types and the network message type under which the request travels on the bus.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "schemas/NetworkMessageType.h"
#include "schemas/SchemaRegistry.h"

namespace
{
using Brix::Common::NetworkMessage::FindNetworkMessageType;
using google::protobuf::DescriptorPool;
using google::protobuf::MethodDescriptor;
using google::protobuf::ServiceDescriptor;

// Neither package name ends in a dot, so the code that joins them to a service or message name
// adds it.
constexpr std::string_view kServicePackage = "Brix.Common.Services.GrpcConsoleApi";
constexpr std::string_view kMessagePackage = "Brix.Common.NetworkMessage.ConsoleApi";

// One row of the table below. The response type is not stored, because the test derives it as the
// request type plus one: AuthLogin has 912, so its response must be 913. ImportComputers is the
// one exception.
struct ExpectedMethod
{
    // A view is enough here, since the table fills it from string literals, which last as long as
    // the program.
    std::string_view name;
    int requestType;  // 0: the request is answered by the front end and never put on the bus
};

// Describes one service together with the place where its messages live. Message types are looked
// for under the area, while the service and its method paths use the name.
struct ExpectedService
{
    std::string_view name;
    // Equal to the service name except for Notify, whose messages are in Notifications.
    std::string_view area;  // message sub-package
    // The order matters: the test pairs row i with method i of the descriptor, so a new method has
    // to be entered at the position it has in the schema.
    std::vector<ExpectedMethod> methods;
};

// Services in registration order, methods in definition order.
const std::vector<ExpectedService> kServices = {
    {"SessionManagement",
     "SessionManagement",
     {{"AuthLogin", 912},
      {"AuthLogout", 914},
      {"CloseConnection", 0},
      {"AuthRefresh", 916},
      {"AuthChangeNativeUserPassword", 918},
      {"CloseSession", 593},
      {"GenerateLoginOneTimeToken", 686},
      {"GetOpenSessions", 595},
      {"RevokeRememberedDeviceToken", 788},
      {"AuthHubrpcLogin", 921}}},
    {"Common",
     "Common",
     {{"GetClientTaskDiff", 906},
      {"GetFilePart", 623},
      {"GetFileProgress", 627},
      {"GetFiles", 394},
      {"GetServerInfo", 516},
      {"GetValueForKey", 800},
      {"SetValueForKey", 802}}},
    {"Config",
     "Config",
     {{"CeCoreRpc", 392},
      {"SendEmail", 522},
      {"GetServerSettings", 923},
      {"ModifyServerSettings", 925},
      {"VerifySSLCertificate", 927}}},
    {"Dashboards",
     "Dashboards",
     {{"GetDashboards", 342},
      {"GetDefaultDashboards", 346},
      {"ModifyDashboards", 350},
      {"SetDefaultDashboards", 352}}},
    {"Groupeval",
     "Groupeval",
     {{"CreateDynamicGroup", 292},
      {"CreateDynamicGroupTemplate", 294},
      {"GetDGTemplateDiff", 910},
      {"GetDynamicGroup", 298},
      {"GetDynamicGroupTemplate", 354},
      {"ModifyDynamicGroup", 300},
      {"ModifyDynamicGroupTemplate", 302},
      {"MoveDynamicGroup", 304},
      {"RemoveDynamicGroup", 306},
      {"RemoveDynamicGroupTemplate", 308}}},
    {"Encryption",
     "Encryption",
     {{"CheckFDERecoveryConsistency", 772},
      {"ExportFDERecoveryData", 774},
      {"GetFDERecoveryData", 674},
      {"GetFDERecoveryPassword", 664},
      {"ImportFDERecoveryData", 776}}},
    {"ExportImport", "ExportImport", {{"RegularExport", 700}, {"RegularImport", 698}}},
    {"Features", "Features", {{"GetFeatures", 758}}},
    {"Groups",
     "Groups",
     {{"CreateComputer", 21},
      {"CreateStaticGroup", 9},
      {"ExportComputers", 32},
      {"GetComputer", 30},
      {"GetStaticGroup", 18},
      {"ImportComputers", 20},
      {"ListSynchronizationNodes", 356},
      {"ModifyComputer", 27},
      {"ModifyStaticGroup", 15},
      {"MoveComputer", 25},
      {"MoveStaticGroup", 13},
      {"MuteComputer", 504},
      {"RemoveComputer", 23},
      {"RemoveStaticGroup", 11},
      {"RenameComputers", 553},
      {"SetComputerCloningTicketAnswer", 678},
      {"SetComputerHardwareDetectionReliability", 680},
      {"SetComputerMasterSettings", 676}}},
    {"Locations", "Locations", {{"ExecuteOnlineCompanySetup", 726}, {"GetCompanySetupConfiguration", 728}}},
    {"Logs",
     "Logs",
     {{"GetBlobFromLog", 502}, {"MuteThreat", 506}, {"RefreshAgentState", 682}, {"PublishLogMessage", 398}}},
    {"Network", "Network", {{"SendWakeUpCall", 396}}},
    {"Policies",
     "Policies",
     {{"CancelPolicyEdit", 631},
      {"ClosePolicyDiff", 904},
      {"ConfigureTrondaleGlobalPolicy", 877},
      {"CreatePolicy", 368},
      {"CreateRules", 641},
      {"ExportPolicies", 518},
      {"GetPolicy", 370},
      {"GetProductAutoupdateGracePeriod", 796},
      {"ImportPolicies", 520},
      {"ModifyExclusion", 730},
      {"ModifyPolicy", 372},
      {"ModifyPolicyTargets", 762},
      {"OpenPolicyDiff", 902},
      {"RemoveExclusion", 794},
      {"RemovePolicy", 374},
      {"SetComputerPolicies", 376},
      {"SetDynamicGroupPolicies", 378},
      {"SetProductAutoupdatePolicy", 798},
      {"SetStaticGroupPolicies", 380},
      {"StartPolicyEdit", 629}}},
    {"Reports",
     "Reports",
     {{"AbortFormattedReport", 724},
      {"CreateReportTemplate", 318},
      {"CreateReportTemplateCategory", 316},
      {"ExportReportTemplates", 320},
      {"GenerateFormattedReport", 625},
      {"GenerateMdrReport", 846},
      {"GenerateReport", 250},
      {"GenerateSearchReport", 867},
      {"GetAllUsageDefinitions", 322},
      {"GetFilterAdvisorCount", 778},
      {"GetReportTemplate", 324},
      {"ImportReportTemplates", 326},
      {"ModifyReportTemplate", 330},
      {"ModifyReportTemplateCategory", 328},
      {"MoveReportTemplate", 332},
      {"RemoveReportTemplate", 336},
      {"RemoveReportTemplateCategory", 334}}},
    {"Repository",
     "Repository",
     {{"ApproveEULADocuments", 734},
      {"CreateStoredInstaller", 611},
      {"GetBundleInstaller", 601},
      {"GetGpoInstaller", 603},
      {"GetRepositoryStatus", 900},
      {"GetStoredInstaller", 613},
      {"GetUnapprovedEULADocuments", 732},
      {"ModifyStoredInstaller", 615},
      {"OnlineInstallers", 534},
      {"RemoveStoredInstaller", 617}}},
    {"Scheduler", "Scheduler", {{"GetAllTimeZoneDetails", 635}, {"ValidateTimeEvent", 312}}},
    {"Security",
     "Security",
     {{"AddCertificationAuthority", 540},
      {"ChangeNativeUserPassword", 37},
      {"CreateCertificationAuthority", 71},
      {"CreateCompetence", 39},
      {"CreateMappedDomainSecurityGroup", 41},
      {"CreateNativeUser", 43},
      {"CreatePeerCertificateAndPrivateKey", 73},
      {"ExportPeerCertificateAndPrivateKey", 75},
      {"GetCertificateIssuer", 382},
      {"GetUserAccessRights", 53},
      {"GetUserState", 388},
      {"GrantCompetencesToUser", 55},
      {"ListSecurityGroups", 366},
      {"ModifyCertificateDescription", 83},
      {"ModifyCompetence", 57},
      {"ModifyHomeGroup", 619},
      {"ModifyMappedDomainSecurityGroup", 59},
      {"ModifyNativeUser", 61},
      {"ModifyObjectPlacement", 621},
      {"ModifyTwoFactorAuthentication", 551},
      {"RemoveCertificationAuthority", 85},
      {"RemoveCompetence", 63},
      {"RemoveMappedDomainSecurityGroup", 65},
      {"RemoveNativeUser", 67},
      {"RevokeCompetencesFromUser", 69},
      {"RevokePeerCertificate", 87},
      {"SetUserRememberedUIState", 524},
      {"SetUserState", 390},
      {"SetUserTimeZone", 526}}},
    {"StatusOverview", "StatusOverview", {{"GetInfrastructureComponentsInfo", 816}}},
    {"Symbols",
     "Symbols",
     {{"GetAllEnumTypesLabels", 384},
      {"GetAllFilterDefinitions", 358},
      {"GetAllSymbols", 310},
      {"GetAllSymbolsCategoriesLabels", 360},
      {"GetLogIDsForEventLogTrigger", 386},
      {"GetResidLabels", 639},
      {"GetStateTriggerDetails", 528}}},
    {"Tags",
     "Tags",
     {{"AssignTags", 690},
      {"GetTagSuggestions", 694},
      {"GetTagUsage", 696},
      {"GetTags", 908},
      {"UnassignTags", 692}}},
    {"TasksTriggers",
     "TasksTriggers",
     {{"CreateClientTask", 256},
      {"CreateClientTrigger", 557},
      {"CreateNotification", 508},
      {"CreateServerTask", 258},
      {"GetClientTask", 262},
      {"GetClientTrigger", 264},
      {"GetNotification", 514},
      {"GetNotificationObjectData", 810},
      {"GetNotificationVariables", 633},
      {"GetServerTask", 266},
      {"GetServerTasksTriggersCompatibleTypes", 270},
      {"ModifyClientTask", 274},
      {"ModifyClientTrigger", 276},
      {"ModifyNotification", 510},
      {"ModifyServerTask", 278},
      {"RemoveClientTask", 282},
      {"RemoveClientTrigger", 559},
      {"RemoveNotification", 512},
      {"RemoveServerTask", 286},
      {"RunServerTaskNow", 314},
      {"SetClientTriggerTargets", 561},
      {"SetClientTriggerTargetsPending", 750}}},
    {"Users",
     "Users",
     {{"AddComputersToUser", 587},
      {"AddUsersToComputer", 563},
      {"CreateUserGroup", 565},
      {"CreateUsers", 567},
      {"GetPlaceholders", 591},
      {"GetUser", 571},
      {"GetUserGroup", 569},
      {"ModifyUser", 575},
      {"ModifyUserGroup", 573},
      {"MoveUser", 579},
      {"MoveUserGroup", 577},
      {"RemoveComputersFromUser", 589},
      {"RemoveUser", 583},
      {"RemoveUserGroup", 581},
      {"RemoveUsersFromComputer", 585},
      {"SaveTessmoorPopupUserChoice", 898}}},
    {"Notify", "Notifications", {{"GetNotifications", 0}, {"PublishIncidents", 896}}},
};

// Methods whose message types are not Rpc + method + Request/Response.
const std::map<std::string, std::pair<std::string, std::string>> kIrregularTypes = {
    {"SessionManagement/AuthLogin", {"RpcAuthGrpcLoginRequest", "RpcAuthGrpcLoginResponse"}},
    {"SessionManagement/AuthLogout", {"RpcAuthGrpcLogoutRequest", "RpcAuthGrpcLogoutResponse"}},
    {"SessionManagement/AuthRefresh", {"RpcAuthGrpcRefreshRequest", "RpcAuthGrpcRefreshResponse"}},
    {"SessionManagement/AuthChangeNativeUserPassword",
     {"RpcAuthGrpcChangeNativeUserPasswordRequest", "RpcAuthGrpcChangeNativeUserPasswordResponse"}},
    {"Groups/ImportComputers", {"RpcImportComputersRequest", "RpcCreateComputerResponse"}},
    {"Notify/PublishIncidents", {"RPCPublishIncidentsRequest", "RPCPublishIncidentsResponse"}},
};

// Registers the schemas first, so each test can run alone. An unknown name gives null, which the
// callers assert against before using the result. The views are turned into strings because C++20
// has no + that joins a std::string and a string_view.
const ServiceDescriptor* FindService(std::string_view name)
{
    Brix::Common::Schemas::EnsureSchemaFilesRegistered();
    return DescriptorPool::generated_pool()->FindServiceByName(std::string(kServicePackage) + "." +
                                                               std::string(name));
}

// Builds the path gRPC uses to address a method: a slash, the full service name, another slash and
// the bare method name. GetServerInfo of Common becomes
// /Brix.Common.Services.GrpcConsoleApi.Common/GetServerInfo.
std::string MethodPath(const MethodDescriptor& method)
{
    return "/" + method.service()->full_name() + "/" + method.name();
}

// Checks the table alone, without touching a descriptor. The other tests loop over the table, so a
// row dropped from it would simply go unchecked there; the totals here make that visible. Adding a
// service or a method means raising these numbers too.
TEST(ConsoleServicesTest, TableHasTwentyThreeServicesAndTwoHundredMethods)
{
    std::size_t methods = 0;
    for (const auto& service : kServices)
        methods += service.methods.size();
    EXPECT_EQ(kServices.size(), 23u);
    EXPECT_EQ(methods, 200u);
    // The first and the last name pin both ends of the registration order, which the totals cannot
    // show.
    EXPECT_EQ(kServices.front().name, "SessionManagement");
    EXPECT_EQ(kServices.back().name, "Notify");
}

// Walks the table and the descriptors side by side. For each method it checks the name, the path,
// the message types and the bus numbers, and it gathers paths and request numbers over all
// services to find duplicates between them.
TEST(ConsoleServicesTest, EveryMethodHasItsPathAndMessageTypes)
{
    // Both sets are declared outside the loops, so a clash between two different services is found
    // as well as one within a service.
    std::set<std::string> paths;
    std::set<int> requestTypes;
    for (const auto& expected : kServices)
    {
        // Adds the service name to the failures reported within this pass of the loop. The trace
        // further down does the same for the method, so the plain comparisons need no message of
        // their own.
        SCOPED_TRACE(std::string(expected.name));
        const ServiceDescriptor* service = FindService(expected.name);
        ASSERT_NE(service, nullptr);
        // Must stop the test on a difference, because the loop below uses the descriptor's count
        // to index the table. A method missing from the table would otherwise read past the end of
        // the vector.
        ASSERT_EQ(service->method_count(), static_cast<int>(expected.methods.size()));
        // Built from the area and not the service name, so for Notify the prefix ends in
        // ConsoleApi.Notifications. with the dot already in place.
        const std::string messages = std::string(kMessagePackage) + "." + std::string(expected.area) + ".";
        for (int i = 0; i < service->method_count(); ++i)
        {
            const MethodDescriptor& method = *service->method(i);
            // Paired by position and not by name, so two methods that swap places in the schema
            // fail the name check below.
            const ExpectedMethod& want = expected.methods[static_cast<std::size_t>(i)];
            SCOPED_TRACE(std::string(want.name));
            EXPECT_EQ(method.name(), want.name);
            // Both directions must be plain, so a call is one request and one reply. This holds
            // for GetNotifications too.
            EXPECT_FALSE(method.client_streaming());
            EXPECT_FALSE(method.server_streaming());
            // The expected path is put together from the table and the package constant, while
            // MethodPath reads the descriptor, so the two sides are independent.
            EXPECT_EQ(MethodPath(method), "/" + std::string(kServicePackage) + "." +
                                              std::string(expected.name) + "/" + std::string(want.name));
            // insert reports false in second when the path is already in the set, which turns a
            // repeated path into a failure at the method that repeats it.
            EXPECT_TRUE(paths.insert(MethodPath(method)).second);

            // The regular rule puts Rpc in front of the method name and Request or Response after
            // it, so GetFiles uses RpcGetFilesRequest and RpcGetFilesResponse.
            std::string request = "Rpc" + std::string(want.name) + "Request";
            std::string response = "Rpc" + std::string(want.name) + "Response";
            // The key holds the service as well as the method, so an exception stays with one
            // service and does not reach a method of the same name elsewhere.
            const auto irregular =
                kIrregularTypes.find(std::string(expected.name) + "/" + std::string(want.name));
            // The tie assigns both names at once, replacing the regular ones. An exception
            // therefore has to give the full pair, even when just one half differs:
            // ImportComputers keeps its regular request name and changes the response alone.
            if (irregular != kIrregularTypes.end())
                std::tie(request, response) = irregular->second;
            EXPECT_EQ(method.input_type()->full_name(), messages + request);
            EXPECT_EQ(method.output_type()->full_name(), messages + response);

            // The number is looked up by the full message name taken from the descriptor, so this
            // checks that the schema and the type list agree on the name. An empty result means
            // that the message has no number.
            const auto requestType = FindNetworkMessageType(method.input_type()->full_name());
            const auto responseType = FindNetworkMessageType(method.output_type()->full_name());
            // Applies to CloseConnection and GetNotifications. Neither half may have a number, and
            // the continue is needed because the checks below would read empty optionals. These
            // methods also stay out of the set of request types.
            if (want.requestType == 0)
            {
                EXPECT_FALSE(requestType.has_value());
                EXPECT_FALSE(responseType.has_value());
                continue;
            }
            // Assertions, since both values are read below and reading an empty optional is
            // undefined. A failure here ends the whole test, not just this method.
            ASSERT_TRUE(requestType.has_value());
            ASSERT_TRUE(responseType.has_value());
            EXPECT_EQ(static_cast<int>(*requestType), want.requestType);
            // Each request number may belong to one method only. The insertion fails on the second
            // use, and the traces above name the method where that happens.
            EXPECT_TRUE(requestTypes.insert(want.requestType).second) << "request type used twice";
            // A response normally has the number after its request. ImportComputers has request 20
            // but answers with RpcCreateComputerResponse, the response of CreateComputer, whose
            // request is 21. Its response number is therefore 22, and 21 would be the request of
            // another method.
            const int wantResponse =
                expected.name == "Groups" && want.name == "ImportComputers" ? 22 : want.requestType + 1;
            EXPECT_EQ(static_cast<int>(*responseType), wantResponse);
        }
    }
    // Of the 200 methods, 2 have no number on the bus, which leaves 198 request types. The totals
    // also show that the loops really went through the whole table.
    EXPECT_EQ(paths.size(), 200u);
    EXPECT_EQ(requestTypes.size(), 198u);
}

// Spells out some full names as literals instead of building them from the constants and the
// naming rule. A mistake shared by the table and the code that reads it would pass the test above
// but fail here.
TEST(ConsoleServicesTest, KnownPathsAndIndices)
{
    const ServiceDescriptor* common = FindService("Common");
    ASSERT_NE(common, nullptr);
    const MethodDescriptor* getServerInfo = common->FindMethodByName("GetServerInfo");
    ASSERT_NE(getServerInfo, nullptr);
    EXPECT_EQ(MethodPath(*getServerInfo), "/Brix.Common.Services.GrpcConsoleApi.Common/GetServerInfo");
    EXPECT_EQ(getServerInfo->input_type()->full_name(),
              "Brix.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoRequest");

    const ServiceDescriptor* security = FindService("Security");
    ASSERT_NE(security, nullptr);
    // Matches the 29 rows of Security in the table, and the index checked below depends on it.
    EXPECT_EQ(security->method_count(), 29);
    const MethodDescriptor* setUserTimeZone = security->FindMethodByName("SetUserTimeZone");
    ASSERT_NE(setUserTimeZone, nullptr);
    // The index counts from 0 in definition order, so 28 is the last of the 29 methods. A method
    // added after this one changes the count but not this index; one inserted before it changes
    // both.
    EXPECT_EQ(setUserTimeZone->index(), 28);

    const ServiceDescriptor* groups = FindService("Groups");
    ASSERT_NE(groups, nullptr);
    const MethodDescriptor* import = groups->FindMethodByName("ImportComputers");
    ASSERT_NE(import, nullptr);
    // The import answers with the response type of the create call, which is why it needs an entry
    // among the irregular types and a response number of its own.
    EXPECT_EQ(import->output_type()->full_name(),
              "Brix.Common.NetworkMessage.ConsoleApi.Groups.RpcCreateComputerResponse");

    const ServiceDescriptor* notify = FindService("Notify");
    ASSERT_NE(notify, nullptr);
    const MethodDescriptor* incidents = notify->FindMethodByName("PublishIncidents");
    ASSERT_NE(incidents, nullptr);
    // Two irregular things meet in this name: the area differs from the service name Notify, and
    // the prefix is RPC in capitals. Descriptor lookups are case-sensitive, so the capitals
    // matter.
    EXPECT_EQ(incidents->input_type()->full_name(),
              "Brix.Common.NetworkMessage.ConsoleApi.Notifications.RPCPublishIncidentsRequest");
}

// Covers the options of services and of methods. Options on the messages and their fields, such as
// the encrypted mark, are not looked at here.
TEST(ConsoleServicesTest, ConsoleServicesCarryNoOptions)
{
    for (const auto& expected : kServices)
    {
        const ServiceDescriptor* service = FindService(expected.name);
        ASSERT_NE(service, nullptr) << expected.name;
        // An options message with nothing set serialises to 0 bytes. The size is a wider check
        // than asking for single options, because it also counts extensions and fields this
        // program does not know.
        EXPECT_EQ(service->options().ByteSizeLong(), 0u) << expected.name;
        // Loops over the methods the descriptor has and not over the table rows, so a method
        // absent from the table is still checked, and there is no risk of indexing past either
        // list.
        for (int i = 0; i < service->method_count(); ++i)
            EXPECT_EQ(service->method(i)->options().ByteSizeLong(), 0u) << MethodPath(*service->method(i));
    }
}
}  // namespace
