/*
 * Tests the configuration engine resource from its public calls down to the engine's entry
 * function, with the real module manager in between. One fixture installs an engine that records
 * each RPC request and gives back a preset answer, which lets tests compare exact request text and
 * feed in odd answers. A second fixture installs an in-process engine that stores values and runs
 * transactions, so results can be followed over several calls. The recorder and the host services
 * live outside the fixtures, so tests must reset or restore them.
 */
#include "kernel/confeng/ConfigEngineModuleResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "kernel/confeng/CEModuleManager.h"
#include "kernel/modhost/ConfigEngineBinding.h"
#include "kernel/modhost/HostServices.h"
#include "kernel/modhost/ProductInformation.h"
#include "kernel/modhost/RendererFiles.h"
#include "kernel/modhost/standin/StandInConfigEngine.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Kernel::Common
{
namespace
{

using ModuleHost::ConfigEngineRequestBlock;
using ModuleHost::NativeWord;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Json = nlohmann::json;

// The two objects whose rights make up the identity text. Access 0 on the first gives "PR;" and
// access 2 gives "PW;"; the same accesses on the second give "SR;" and "SW;".
constexpr const char* kPolicies = "00000000-0000-0000-7004-000000000022";
constexpr const char* kSettings = "00000000-0000-0000-7004-000000000038";

/// An engine that keeps every request and answers with a set text.
struct Recorder
{
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::string>> requests;
    std::string answer = R"({"id":0,"result":null})";
};

Recorder& Recorded()
{
    // One recorder serves the whole process because the engine's entry is a plain function and has
    // no fixture pointer to work with. Requests from one test therefore stay until the next SetUp
    // clears them.
    static Recorder recorder;
    return recorder;
}

// Handles two commands: loading a resource answers from a fixed table, and an RPC call is recorded
// and answered with the preset text. Any other command returns 0 and leaves no record, so
// RequestCount counts RPC requests alone.
std::uint32_t RecordingEngine(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3,
                              NativeWord a4, NativeWord, NativeWord, NativeWord)
{
    if (command == ModuleHost::kConfengLoadResource)
    {
        // Two renderer files and their list; the memory is the test's own.
        static const std::string resources[] = {"prefix00a.js=1\r\nprefix00b.js=2", "one", "two"};
        // a2 is the resource number: 0 is the list and 1 and 2 are the files it names, so
        // "prefix00a.js=1" leads to "one". The caller receives a pointer into these strings, which
        // is why they are static and outlive the call.
        const auto& resource = resources[a2];
        *reinterpret_cast<const char**>(a3) = resource.data();
        *reinterpret_cast<std::uint32_t*>(a4) = static_cast<std::uint32_t>(resource.size());
        return 0;
    }
    if (command != ModuleHost::kConfengRpcCall)
    {
        return 0;
    }
    const auto* block = reinterpret_cast<const ConfigEngineRequestBlock*>(a1);
    // The lock covers both storing the request and reading the answer, as the fixture's helpers
    // change and read the same fields.
    std::lock_guard lock(Recorded().mutex);
    Recorded().requests.emplace_back(block->kind, block->request);
    block->answer->Assign(Recorded().answer);
    return 0;
}

// A user whose rights are exactly the listed pairs of object and access number. No access implies
// another: a pair with 2 alone does not grant 0.
class CUser : public Brix::Common::Security::CSystemUser
{
public:
    CUser(std::string uuid, std::set<std::pair<std::string, int>> rights)
        : m_uuid(std::move(uuid)), m_rights(std::move(rights))
    {
    }
    std::string GetUuid() const override { return m_uuid; }
    bool IsAuthorized(const std::string& object, Brix::Common::Security::AccessType access) const override
    {
        return m_rights.contains({object, access});
    }

private:
    std::string m_uuid;
    std::set<std::pair<std::string, int>> m_rights;
};

std::shared_ptr<Brix::Common::Security::CUserContext> UserWith(std::string uuid,
                                                               std::set<std::pair<std::string, int>> rights)
{
    return std::make_shared<Brix::Common::Security::CUserContext>(
        std::make_shared<CUser>(std::move(uuid), std::move(rights)));
}

class ConfigEngineResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the engine for this test's own manager, while the recorder is shared and has to
        // be put back to its default answer and an empty list here.
        manager->SetModule(ModuleHost::kModuleConfigEngine, ModuleHost::MakeModuleHandle(&RecordingEngine));
        std::lock_guard lock(Recorded().mutex);
        Recorded().requests.clear();
        Recorded().answer = R"({"id":0,"result":null})";
    }

    static void Answer(const std::string& text)
    {
        std::lock_guard lock(Recorded().mutex);
        Recorded().answer = text;
    }
    // Returns a copy made under the lock. With nothing recorded it gives kind 0 and an empty text,
    // so a comparison fails cleanly instead of reading the back of an empty vector.
    static std::pair<std::uint32_t, std::string> LastRequest()
    {
        std::lock_guard lock(Recorded().mutex);
        return Recorded().requests.empty() ? std::pair<std::uint32_t, std::string>{}
                                           : Recorded().requests.back();
    }
    static std::size_t RequestCount()
    {
        std::lock_guard lock(Recorded().mutex);
        return Recorded().requests.size();
    }

    // Must be declared before the resource, whose initializer already uses it.
    std::shared_ptr<ModuleHost::CModuleManager> manager = std::make_shared<ModuleHost::CModuleManager>();
    std::shared_ptr<CConfigEngineModuleResource> resource = std::make_shared<CConfigEngineModuleResource>(
        std::make_shared<CCEModuleManager>(manager), "Server", nullptr);
};

// Requests are compared as text, not as parsed JSON, so member order and spacing count too,
// including the space before "transaction_id". The kind is also part of the form: GetOptionForGUI
// sends 0 where the other operations here send 1.
TEST_F(ConfigEngineResourceTest, WritesTheEnginesRequestForms)
{
    const struct
    {
        std::function<void(CConfigEngineModuleResource&)> call;
        std::uint32_t kind;
        std::string request;
    } cases[] = {
        {[](auto& r) {
             r.GetOptions({"a", "b"});
         },
         1, R"({"params":{"paths":["a","b"],"lang":1033},"method":"_CE.rpc_api.screen_values_get","id":0})"},
        {[](auto& r) { r.GetOptionForGUI({}); }, 0,
         R"({"params":{"paths":[],"lang":1033},"method":"_CE.rpc_api.screen_values_get","id":0})"},
        {[](auto& r) { r.GetOptionsFromTransactionForService(-5, {"a"}); }, 1,
         R"({"params":{"paths":["a"], "transaction_id":-5,"lang":1033},"method":"_CE.rpc_api.screen_values_get","id":0})"},
        {[](auto& r) { r.SetOptions({}); }, 1,
         R"({"params":{"values":{},"lang":1033},"method":"_CE.rpc_api.screen_values_set","id":0})"},
        {[](auto& r) {
             // Each string is one member already written as JSON. The spaces in the second one
             // disappear in the request, which shows that members are parsed and written again
             // rather than joined as they are.
             r.SetOptions({R"("a.b":1)", R"("c" : "x")"});
         },
         1,
         R"({"params":{"values":{"a.b":1,"c":"x"},"lang":1033},"method":"_CE.rpc_api.screen_values_set","id":0})"},
        {[](auto& r) { r.ProcessPolicyForExport("p"); }, 1,
         R"({"params":{"policy":"p"},"method":"_CE.rpc_api.process_policy_for_export"})"},
        {[](auto& r) { r.ProcessPolicyForDeploy("p"); }, 1,
         R"({"params":{"policy":"p"},"method":"_CE.rpc_api.process_policy_for_deploy"})"},
        {[](auto& r) { r.ProcessPolicyForImport(nullptr, "p", "q"); }, 1,
         R"({"params":{"policy":"p","product":"q","init_history":true,"get_change_id":true},"method":"_CE.rpc_api.process_policy_for_import"})"},
    };
    // One answer serves the whole table. It carries the two texts that the import call reads; an
    // operation that wants another shape may throw a type_error, but by then its request has been
    // recorded.
    Answer(R"({"id":0,"result":{"policy":"","change_id":""}})");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        try
        {
            c.call(*resource);
        }
        catch (const nlohmann::json::type_error&)
        {
            // Only the request matters here.
        }
        EXPECT_EQ(LastRequest(), std::make_pair(c.kind, c.request));
    }
    // The conversions use another member order, with "id" first, and their own identifiers: 0 for
    // a policy and 45 for both configuration directions.
    const struct
    {
        std::function<void(CConfigEngineModuleResource&)> call;
        std::string request;
    } conversions[] = {
        {[](auto& r) { r.ConvertPolicyToJSON("p"); },
         R"({"id":0,"method":"_CE.rpc_api.convert_policy_to_JSON","params":{"policy":"p"}})"},
        {[](auto& r) { r.ConvertConfigurationToJSON("c"); },
         R"({"id":45,"method":"_CE.rpc_api.convert_configuration_to_JSON","params":{"configuration":"c"}})"},
        {[](auto& r) { r.ConfigurationFromJSON("j"); },
         R"({"id":45,"method":"_CE.rpc_api.configuration_from_JSON","params":{"json_configuration":"j"}})"},
    };
    // This answer has no "id", and the conversions accept it; unlike the option calls, they do not
    // insist on getting the identifier back.
    Answer(R"({"result":"x"})");
    for (const auto& c : conversions)
    {
        SCOPED_TRACE(c.request);
        c.call(*resource);
        EXPECT_EQ(LastRequest(), std::make_pair(1u, c.request));
    }
}

TEST_F(ConfigEngineResourceTest, QuotesAndBackslashesInEveryTextRoundTripUnchanged)
{
    // Holds quotes, backslashes and the characters that close a string and its object, followed by
    // "user_id" and "x" members. If the text were joined into a request unescaped, those members
    // could end up beside the real ones.
    const std::string text = R"(a"b\c\\"},"user_id":"forged;PR;PW;SR;SW;","x":{"y":")";
    Answer(R"({"id":0,"result":{"policy":"","change_id":""}})");
    const struct
    {
        std::function<void(CConfigEngineModuleResource&)> call;
        // JSON pointers to the places where the text must come back unchanged. In the SetOptions
        // case the text is also the member's key, and it can be put into a pointer directly
        // because it contains neither "/" nor "~", the two characters a pointer would need
        // escaped.
        std::vector<std::string> pointers;
    } cases[] = {
        {[&](auto& r) {
             r.GetOptions({text, text});
         },
         {"/params/paths/0", "/params/paths/1"}},
        {[&](auto& r) { r.GetOptionsFromTransactionForService(3, {text}); }, {"/params/paths/0"}},
        {[&](auto& r) { r.SetOptions({Json(text).dump() + ":" + Json(text).dump()}); },
         {"/params/values/" + text}},
        {[&](auto& r) { r.ProcessPolicyForExport(text); }, {"/params/policy"}},
        {[&](auto& r) { r.ProcessPolicyForDeploy(text); }, {"/params/policy"}},
        {[&](auto& r) { r.ProcessPolicyForImport(nullptr, text, text); },
         {"/params/policy", "/params/product"}},
        {[&](auto& r) { r.ConvertPolicyToJSON(text); }, {"/params/policy"}},
        {[&](auto& r) { r.ConvertConfigurationToJSON(text); }, {"/params/configuration"}},
        {[&](auto& r) { r.ConfigurationFromJSON(text); }, {"/params/json_configuration"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pointers.front());
        try
        {
            c.call(*resource);
        }
        catch (const std::exception&)
        {
            // The canned answer does not fit every operation; the request does.
        }
        const auto sent = Json::parse(LastRequest().second);
        for (const auto& pointer : c.pointers)
        {
            EXPECT_EQ(sent.at(Json::json_pointer(pointer)), text);
        }
        // The names may appear inside string values, but not as members of the request or of its
        // params.
        EXPECT_FALSE(sent.contains("user_id"));
        EXPECT_FALSE(sent.at("params").contains("user_id"));
        EXPECT_FALSE(sent.at("params").contains("x"));
    }
}

TEST_F(ConfigEngineResourceTest, OneValueMemberCannotCarryOthers)
{
    // The text holds two members where one string may carry just one, so it is refused although
    // each member is valid JSON. The next case breaks off after the colon and fails in the parser.
    // Both happen before anything is sent, hence the request count of 0.
    EXPECT_THROW(resource->SetOptions({R"("a":1,"user_id":"forged")"}), std::invalid_argument);
    EXPECT_THROW(resource->SetOptions({R"("a":)"}), nlohmann::json::parse_error);
    EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(ConfigEngineResourceTest, RpcCallAddsTheUsersIdentityAndRights)
{
    // The request brings its own "user_id", so the cases show both when it is replaced and when it
    // is left alone.
    const std::string request =
        R"({"method":"_CE.rpc_api.merge_policies","params":{"user_id":"forged","b":1},"id":3})";
    // With no user, or a user with an empty identifier, the request goes out exactly as it came.
    // Otherwise it is parsed, "user_id" is overwritten, and the JSON library writes the members
    // back in sorted order, so "id" moves to the front. The rights follow a fixed order: "u-1"
    // with access 0 on both objects becomes "u-1;PR;-;SR;-;". Access 1, held by the last user,
    // counts for none of the four places.
    const struct
    {
        std::shared_ptr<Brix::Common::Security::CUserContext> user;
        std::string sent;
    } cases[] = {
        {nullptr, request},
        {UserWith("", {{kPolicies, 0}}), request},
        {UserWith("u-1", {{kPolicies, 0}, {kSettings, 0}}),
         R"({"id":3,"method":"_CE.rpc_api.merge_policies","params":{"b":1,"user_id":"u-1;PR;-;SR;-;"}})"},
        {UserWith("u-2", {{kPolicies, 0}, {kPolicies, 2}, {kSettings, 0}, {kSettings, 2}}),
         R"({"id":3,"method":"_CE.rpc_api.merge_policies","params":{"b":1,"user_id":"u-2;PR;PW;SR;SW;"}})"},
        {UserWith("u\"3", {{kPolicies, 1}}),
         R"({"id":3,"method":"_CE.rpc_api.merge_policies","params":{"b":1,"user_id":"u\"3;-;-;-;-;"}})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sent);
        // The caller's kind, 4 here, is passed on, and the engine's answer comes back as unchanged
        // text.
        EXPECT_EQ(resource->RpcCall(c.user, 4, request), R"({"id":0,"result":null})");
        EXPECT_EQ(LastRequest(), std::make_pair(4u, c.sent));
    }
    // A request without "params" gets one.
    resource->RpcCall(UserWith("u-4", {}), 1, R"({"id":0})");
    EXPECT_EQ(LastRequest().second, R"({"id":0,"params":{"user_id":"u-4;-;-;-;-;"}})");

    // Adding an identity requires parsing, so a malformed request throws before it reaches the
    // engine and the count stays the same.
    const auto sent = RequestCount();
    EXPECT_THROW(resource->RpcCall(UserWith("u-1", {}), 1, "{not json"), nlohmann::json::parse_error);
    EXPECT_EQ(RequestCount(), sent);
}

TEST_F(ConfigEngineResourceTest, AnswersAreCheckedForIdentifierErrorAndResult)
{
    using Call = std::function<void()>;
    auto& r = *resource;
    // The rows fix the order of the checks. An answer with id 2 and an error is reported as a
    // wrong identifier, so the identifier is checked before the error. For conversions, an empty
    // array, an empty object or a missing result all count as zero length, and a null error counts
    // as no error. The last row fails on the empty policy itself, before the empty answer could
    // cause a parse error.
    const struct
    {
        std::string answer;
        Call call;
        std::string error;
    } failures[] = {
        {R"({"id":1})", [&] { r.SetOptions({}); }, "SetOptions: returned id is not same as requested"},
        {R"({"id":2,"error":"x"})", [&] { r.GetOptions({}); },
         "GetOptions: returned id is not same as requested"},
        {R"({"id":0,"error":"x"})", [&] { r.GetOptionForGUI({}); },
         "CConfigEngineModuleResource::GetOptionForGUI: rpc call returned error: x"},
        {R"({"id":0,"error":"e"})", [&] { r.GetOptionsFromTransactionForService(1, {}); },
         "CConfigEngineModuleResource::GetOptionsFromTransactionForService: rpc call returned error: e"},
        {R"({"result":[]})", [&] { r.ConvertPolicyToJSON("p"); },
         "Converting policy to JSON failed. Exported policy has zero length"},
        {R"({"result":{}})", [&] { r.ConvertConfigurationToJSON("c"); },
         "Converting configuration to JSON failed. Converted configuration has zero length"},
        {R"({"error":null})", [&] { r.ConfigurationFromJSON("j"); },
         "Converting configuration from JSON failed. Converted configuration has zero length"},
        {R"({"error":"bad"})", [&] { r.ProcessPolicyForDeploy("p"); },
         "CConfigEngineModuleResource::ProcessPolicyForDeploy: Failed processing policy for deploy: bad"},
        {"", [&] { r.ConvertPolicyToJSON(""); },
         "CConfigEngineResource::ExportPolicyToJSON Failed to convert policy with error: Policy length is "
         "zero"},
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE(c.error);
        Answer(c.answer);
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.error));
    }
    // Members of the wrong type surface as the JSON library's own type_error and not as a
    // runtime_error with a message. The rows cover a missing id, a numeric error, a numeric result
    // and a numeric policy.
    const struct
    {
        std::string answer;
        Call call;
    } typeErrors[] = {
        {R"({"error":"x"})", [&] { r.SetOptions({}); }},
        {R"({"id":0,"error":5})", [&] { r.GetOptions({}); }},
        {R"({"result":5})", [&] { r.ConvertPolicyToJSON("p"); }},
        {R"({"result":{"policy":1,"change_id":""}})", [&] { r.ProcessPolicyForImport(nullptr, "p", "q"); }},
    };
    for (const auto& c : typeErrors)
    {
        SCOPED_TRACE(c.answer);
        Answer(c.answer);
        EXPECT_THROW(c.call(), nlohmann::json::type_error);
    }
    Answer("not json");
    EXPECT_THROW(r.GetOptions({}), nlohmann::json::parse_error);

    // An empty error text means success, just as a null or missing one does, and the result is
    // returned.
    Answer(R"({"id":0,"error":"","result":{"a":2}})");
    EXPECT_EQ(r.GetOptionForGUI({"a"}), Json({{"a", 2}}));
    // An empty text result is valid, unlike the empty array above. A conversion returns it as it
    // is, while deploy processing reads it as "unchanged" and returns the policy it was given.
    Answer(R"({"result":""})");
    EXPECT_EQ(r.ConvertPolicyToJSON("p"), "");
    EXPECT_EQ(r.ProcessPolicyForDeploy("given"), "given");
    // Import applies the same rule to the policy inside the result, and still takes the change
    // identifier from the answer.
    Answer(R"({"result":{"policy":"","change_id":"7"}})");
    EXPECT_EQ(r.ProcessPolicyForImport(nullptr, "given", "q"),
              std::make_pair(std::string("given"), std::string("7")));
}

TEST_F(ConfigEngineResourceTest, RendererFilesFollowTheOptionalSetOfPaths)
{
    using ModuleHost::RendererFile;
    // No set means all files, while an empty set means none, so the two must not be treated alike.
    // The set holds names as the engine's list writes them, but the results carry the shortened
    // path: "prefix00b.js" is asked for and "/b.js" comes back.
    const struct
    {
        std::optional<std::set<std::string>> paths;
        std::vector<RendererFile> files;
    } cases[] = {
        {std::nullopt, {RendererFile{"one", "/a.js"}, RendererFile{"two", "/b.js"}}},
        {std::set<std::string>{}, {}},
        {std::set<std::string>{"prefix00b.js"}, {RendererFile{"two", "/b.js"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.files.size());
        std::vector<RendererFile> files;
        resource->GetRendererFiles(files, c.paths);
        EXPECT_EQ(files, c.files);
    }
}

/// What a module reads through the certificate-information host service.
std::string CertificateInfoAnswer()
{
    // The service receives the address of data, so it sees data, length, capacity and allocator in
    // that order, and the order of these members must stay. The table lies in front of that
    // address and is reached through allocator.
    struct Output
    {
        // The buffer starts as null, for which realloc acts like malloc. Memory obtained here
        // belongs to the test and is released with free once the text has been copied.
        static void* Reallocate(void* data, std::size_t size) { return std::realloc(data, size); }
        void* (*table[1])(void*, std::size_t) = {&Reallocate};
        char* data = nullptr;
        std::uint64_t length = 0;
        std::uint64_t capacity = 0;
        void* (**allocator)(void*, std::size_t) = table;
    } output;
    const char* request = R"({"strBlob":"b","strPassword":"p","eCertificateType":1})";
    EXPECT_EQ(ModuleHost::HostServices(2047, reinterpret_cast<ModuleHost::NativeWord>(request),
                                       reinterpret_cast<ModuleHost::NativeWord>(&output.data), 0, 0, 0, 0, 0),
              0u);
    std::string text(output.data, output.length);
    std::free(output.data);
    return text;
}

TEST_F(ConfigEngineResourceTest, CertificateInfoProviderLastsAsLongAsTheResource)
{
    // The provider's return value, 4, shows up as "result" in the service's answer, which tells it
    // apart from the default provider's 1.
    resource->SetCertificateInfoProvider([](const std::string&, const std::string&, std::uint32_t,
                                            ModuleHost::CertificateInfoData&) { return 4u; });
    EXPECT_EQ(CertificateInfoAnswer(), R"({"result":4})");
    resource->RestoreDefaultCertificateInfoProvider();
    EXPECT_EQ(CertificateInfoAnswer(), R"({"result":1})");
    // Installed a second time so that destroying the resource has something to undo. The provider
    // is process-wide and would otherwise still answer in later tests.
    resource->SetCertificateInfoProvider([](const std::string&, const std::string&, std::uint32_t,
                                            ModuleHost::CertificateInfoData&) { return 4u; });
    resource.reset();
    EXPECT_EQ(CertificateInfoAnswer(), R"({"result":1})");
}

TEST(ConfigEngineResourceConstruction, AcceptsOnlyTheTwoProductTypes)
{
    auto manager = std::make_shared<CCEModuleManager>(std::make_shared<ModuleHost::CModuleManager>());
    EXPECT_EQ(CConfigEngineModuleResource(manager, "Server", nullptr).GetProductWord(), "server");
    EXPECT_EQ(CConfigEngineModuleResource(manager, "Agent", nullptr).GetProductWord(), "agent");
    // The match is exact and case-sensitive: even "server", the word the resource itself uses
    // after accepting "Server", is refused.
    for (const char* type : {"server", "SERVER", ""})
    {
        SCOPED_TRACE(type);
        EXPECT_THAT([&] { CConfigEngineModuleResource(manager, type, nullptr); },
                    ThrowsMessage<std::runtime_error>(
                        "CConfigEngineResource::CConfigEngineResource error: unknown product type"));
    }
    CConfigEngineModuleResource resource(manager, "Server", nullptr);
    // Product names are compared in full. One trailing space makes a different product, and both
    // answers turn round: the exact name is for users, the other for computers and groups.
    EXPECT_FALSE(resource.IsProductForComputersAndGroups("varn.local.products.quendal.user"));
    EXPECT_TRUE(resource.IsProductForComputersAndGroups("varn.local.products.quendal.user "));
    EXPECT_TRUE(resource.IsProductForUsers("varn.local.products.quendal.user"));
    EXPECT_FALSE(resource.IsProductForUsers("varn.local.products.quendal.user "));
    // The manager has no engine module installed in this test, and the call still returns an empty
    // list.
    EXPECT_TRUE(resource.GetEmptyList("a", "b", "c", "d").empty());
}

/// The resource over the in-process configuration engine, whose
/// transaction steps the host decides.
class ConfigEngineStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager->SetModule(ModuleHost::kModuleConfigEngine,
                           ModuleHost::MakeModuleHandle(&ModuleHost::StandIn::ConfigEngineEntry));
        // Connects the engine's transaction steps to this manager, which decides on them and keeps
        // the count of open transactions. The registration is held outside the fixture, so
        // TearDown has to remove it.
        ModuleHost::RegisterTransactionNoticeService(manager);
    }
    void TearDown() override
    {
        ModuleHost::SetKernelHostService(ModuleHost::kTransactionNoticeService, 2, nullptr);
    }

    // Opens a transaction as the given user and returns its number, or 0 if the result has none;
    // callers must check for 0 before using it.
    std::uint64_t Open(const std::shared_ptr<Brix::Common::Security::CUserContext>& user)
    {
        const auto answer =
            Json::parse(resource->RpcCall(user, 1, R"({"method":"_CE.rpc_api.transaction_open"})"));
        EXPECT_TRUE(answer["error"].is_null()) << answer.dump();
        return answer["result"].value("transaction_id", std::uint64_t{0});
    }
    // Takes params by value, so the number is added to a copy and the caller can reuse the same
    // values for several steps. The raw answer is returned, which lets tests inspect "error"
    // instead of catching exceptions.
    Json Step(const std::shared_ptr<Brix::Common::Security::CUserContext>& user, const char* method,
              std::uint64_t transaction, Json params = Json::object())
    {
        params["transaction_id"] = transaction;
        return Json::parse(resource->RpcCall(user, 1, Json{{"method", method}, {"params", params}}.dump()));
    }

    std::shared_ptr<ModuleHost::CModuleManager> manager = std::make_shared<ModuleHost::CModuleManager>();
    // Declared before the resource, whose callback increments it through the fixture. Members are
    // destroyed in reverse order, so the counter outlives the resource.
    unsigned changes = 0;
    std::shared_ptr<CConfigEngineModuleResource> resource = std::make_shared<CConfigEngineModuleResource>(
        std::make_shared<CCEModuleManager>(manager), "Server", [this] { ++changes; });
};

TEST_F(ConfigEngineStandInTest, ValuesWrittenAreReadBackAndReportedAsChanges)
{
    resource->RegisterChangeCallback();
    const std::string path = "server.\"quoted\\path\"";
    // Dumping the path quotes and escapes it, which turns a path with quotes and a backslash into
    // a valid member key. One write gives one notification, and it has arrived by the time
    // SetOptions returns.
    resource->SetOptions({Json(path).dump() + R"(:{"v":"a\"b\\c"})"});
    EXPECT_EQ(changes, 1u);
    // A path the engine does not know is reported as null rather than left out.
    EXPECT_EQ(resource->GetOptions({path, "server.missing"}),
              Json({{path, {{"v", "a\"b\\c"}}}, {"server.missing", nullptr}}));
    EXPECT_EQ(resource->ConvertPolicyToJSON(R"({ "p" : "a\"b" })"), R"({"p":"a\"b"})");
    EXPECT_THAT(
        [&] { resource->ConvertPolicyToJSON("{broken"); },
        ThrowsMessage<std::runtime_error>(HasSubstr("Converting policy to JSON failed with error: ")));
    const auto [policy, change] =
        resource->ProcessPolicyForImport(UserWith("u-1", {{kPolicies, 2}}), "pol", "prod");
    EXPECT_EQ(policy, "pol");
    EXPECT_FALSE(change.empty());
    // A policy is deployed as it is: the engine answers with an empty result.
    const auto deploy = Json::parse(resource->RpcCall(
        nullptr, 1, R"({"method":"_CE.rpc_api.process_policy_for_deploy","params":{"policy":"data"}})"));
    EXPECT_EQ(deploy["result"], "") << deploy.dump();
    // The length is given because the text has a zero byte in the middle: seven characters plus
    // the literal's closing zero make 8. The comparison shows that nothing is cut off at the first
    // zero.
    EXPECT_EQ(resource->ProcessPolicyForDeploy(std::string("bin\0ary", 8)), std::string("bin\0ary", 8));
}

TEST_F(ConfigEngineStandInTest, TransactionsAreCheckedByTheHost)
{
    // The owner and the stranger hold the same rights, so a refusal of the stranger depends on who
    // opened the transaction and not on missing rights.
    const auto owner = UserWith("u-1", {{kSettings, 0}, {kSettings, 2}});
    const auto stranger = UserWith("u-2", {{kSettings, 0}, {kSettings, 2}});
    const auto reader = UserWith("u-3", {{kSettings, 0}});
    const auto nobody = UserWith("u-4", {});

    const auto transaction = Open(owner);
    ASSERT_NE(transaction, 0u);
    EXPECT_EQ(manager->Transactions().CountUserTransactions("u-1"), 1u);
    EXPECT_EQ(Step(nobody, "_CE.rpc_api.transaction_open", 0)["error"], "access denied");

    const Json values = {{"values", {{"t.v", 5}}}};
    EXPECT_EQ(Step(stranger, "_CE.rpc_api.screen_values_set", transaction, values)["error"], "access denied");
    EXPECT_TRUE(Step(owner, "_CE.rpc_api.screen_values_set", transaction, values)["error"].is_null());
    // Until the commit, the value 5 is seen only when reading through the transaction; the
    // ordinary read still gives null.
    EXPECT_EQ(resource->GetOptionsFromTransactionForService(static_cast<std::int64_t>(transaction), {"t.v"}),
              Json({{"t.v", 5}}));
    EXPECT_EQ(resource->GetOptions({"t.v"}), Json({{"t.v", nullptr}}));

    EXPECT_EQ(Step(reader, "_CE.rpc_api.transaction_commit", transaction)["error"], "access denied");
    EXPECT_TRUE(Step(owner, "_CE.rpc_api.transaction_commit", transaction)["error"].is_null());
    EXPECT_EQ(resource->GetOptions({"t.v"}), Json({{"t.v", 5}}));

    // A commit publishes the values but leaves the transaction open. It still belongs to its
    // owner, and only the owner's close brings the count back to 0.
    EXPECT_EQ(Step(stranger, "_CE.rpc_api.transaction_close", transaction)["error"], "access denied");
    EXPECT_TRUE(Step(owner, "_CE.rpc_api.transaction_close", transaction)["error"].is_null());
    EXPECT_EQ(manager->Transactions().CountUserTransactions("u-1"), 0u);
}

TEST_F(ConfigEngineStandInTest, TheEngineForgetsTheNotificationOfADestroyedResource)
{
    resource->RegisterChangeCallback();
    resource.reset();
    // Uses the same manager and so the same engine, which makes the write below one that the
    // destroyed resource would have heard about. The counter belongs to the fixture and is still
    // valid, so a leftover notification would show up as a count above 0.
    auto other = std::make_shared<CConfigEngineModuleResource>(std::make_shared<CCEModuleManager>(manager),
                                                               "Server", nullptr);
    other->SetOptions({R"("after.reset":1)"});
    EXPECT_EQ(changes, 0u);
}

}  // namespace
}  // namespace Brix::Kernel::Common
