/*
 * Turns calls about options and policies into JSON-RPC texts for the configuration engine, and its
 * answers into values or exceptions. A method builds the request, RpcCall sends it and adds the
 * user's identity when there is one, and the answer is then parsed, checked for an error and
 * reduced to its result. Methods that hold m_lock call others that take it again, so it must be a
 * recursive mutex. The remaining methods forward to the module manager without that lock. The
 * object also registers itself for the engine's change notifications, which ties its address to
 * the engine until destruction.
 */
#include "kernel/confeng/ConfigEngineModuleResource.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "kernel/modhost/RendererFiles.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Kernel::Common
{
namespace
{

using Json = nlohmann::json;
/// Requests keep their members in the order they are written.
using Request = nlohmann::ordered_json;

// Only GetOptionForGUI sends its request as kind 0; the other requests built here go out as kind
// 1.
constexpr std::uint32_t kKindService = 1;
constexpr std::uint32_t kKindGui = 0;
constexpr int kLanguageEnglishUs = 1033;
// The two objects on which IdentityText checks the user's read and write rights.
constexpr const char* kPoliciesObject = "00000000-0000-0000-7004-000000000022";
constexpr const char* kServerSettingsObject = "00000000-0000-0000-7004-000000000038";
constexpr ::Brix::Common::Security::AccessType kRead = 0;
constexpr ::Brix::Common::Security::AccessType kWrite = 2;
constexpr const char* kUserProduct = "varn.local.products.quendal.user";
constexpr const char* kValuesIdText = "GetOptions: returned id is not same as requested";

// The dump follows the order of insertion: for the path a it begins with
// {"params":{"paths":["a"],"lang":1033}, and the method and the id come after it.
Request ValuesRequest(const std::vector<std::string>& paths)
{
    Request params = Request::object();
    params["paths"] = paths;
    params["lang"] = kLanguageEnglishUs;
    Request request = Request::object();
    request["params"] = std::move(params);
    request["method"] = "_CE.rpc_api.screen_values_get";
    request["id"] = 0;
    return request;
}

// Carries no id, so the policy methods have none to compare in the answer.
Request PolicyRequest(const char* method, Request params)
{
    Request request = Request::object();
    request["params"] = std::move(params);
    request["method"] = method;
    return request;
}

// The id is 0 or 45 depending on the caller, and Convert does not compare it with the answer's.
Request ConversionRequest(int id, const char* method, const char* member, const std::string& text)
{
    Request request = Request::object();
    request["id"] = id;
    request["method"] = method;
    request["params"] = Request::object({{member, text}});
    return request;
}

/// A member of an answer; null when absent. A member of anything but an
/// object fails with the JSON library's type error.
Json Member(const Json& answer, const char* name)
{
    if (!answer.is_object())
    {
        return answer.at(name);
    }
    const auto found = answer.find(name);
    return found == answer.end() ? Json() : *found;
}

// The option requests are sent with id 0, so any other number is refused with `idText`. A missing
// id reads as null, and the conversion to a number then throws the JSON library's type error
// instead.
void CheckIdentifier(const Json& answer, const char* idText)
{
    if (Member(answer, "id").get<std::int64_t>() != 0)
    {
        throw std::runtime_error(idText);
    }
}

// An absent, null or empty error counts as success, and an error that is not a text fails with the
// library's type error. An answer that is not an object passes here, but the Member call that
// follows in each caller throws on it.
void CheckError(const Json& answer, const char* prefix)
{
    if (!answer.is_object() || !answer.contains("error") || answer["error"].is_null())
    {
        return;
    }
    const auto text = answer["error"].get<std::string>();
    if (!text.empty())
    {
        throw std::runtime_error(std::string(prefix) + ": " + text);
    }
}

/// The engine's policy when it returned one, the given one otherwise.
std::string PolicyOrGiven(const Json& value, const std::string& given)
{
    // Only an empty text selects the given policy. A missing member arrives as null, and reading
    // that as a text throws.
    auto policy = value.get<std::string>();
    return policy.empty() ? given : policy;
}

}  // namespace

// Accepts exactly "Server" or "Agent", in this case, and keeps the lower-case word as the name for
// the change registration. Nothing is registered yet, so `onChange` is not called before
// RegisterChangeCallback.
CConfigEngineModuleResource::CConfigEngineModuleResource(std::shared_ptr<ICEModuleManager> moduleManager,
                                                         const std::string& productType,
                                                         std::function<void()> onChange)
    : m_moduleManager(std::move(moduleManager)), m_onChange(std::move(onChange))
{
    if (productType == "Server")
    {
        m_productWord = "server";
    }
    else if (productType == "Agent")
    {
        m_productWord = "agent";
    }
    else
    {
        throw std::runtime_error("CConfigEngineResource::CConfigEngineResource error: unknown product type");
    }
}

CConfigEngineModuleResource::~CConfigEngineModuleResource()
{
    // The engine keeps this object as the notification's context: the
    // registration goes whenever one was made, so the engine never calls
    // into a resource that is gone.
    try
    {
        // A provider installed through this resource does not outlive it.
        m_moduleManager->RestoreDefaultCertificateInfoProvider();
        if (m_registered)
        {
            m_moduleManager->UnregisterCECallback(m_productWord, &ChangeTrampoline, this);
        }
    }
    catch (...)
    {
        // Nothing can be done about it while the resource goes.
    }
}

void CConfigEngineModuleResource::SetCertificateInfoProvider(const CertificateInfoProvider& provider)
{
    // Stays in force until the default is restored, at the latest by this resource's destructor.
    m_moduleManager->SetCertificateInfoProvider(provider);
}

void CConfigEngineModuleResource::RestoreDefaultCertificateInfoProvider()
{
    m_moduleManager->RestoreDefaultCertificateInfoProvider();
}

::Brix::Common::Kernel::ResourceType CConfigEngineModuleResource::GetResourceType() const
{
    return ::Brix::Common::Kernel::ResourceType::ConfigEngine;
}

// The engine calls a plain function, so the object travels as the context word and is cast back
// here; the other words are ignored. m_lock is not taken, so `onChange` has to protect its own
// data. The return value is 0 whether or not a callback was there to run.
std::uint32_t CConfigEngineModuleResource::ChangeTrampoline(std::uint32_t, ModuleHost::NativeWord context,
                                                            ModuleHost::NativeWord, ModuleHost::NativeWord,
                                                            ModuleHost::NativeWord, ModuleHost::NativeWord,
                                                            ModuleHost::NativeWord, ModuleHost::NativeWord)
{
    const auto* resource = reinterpret_cast<const CConfigEngineModuleResource*>(context);
    if (resource != nullptr && resource->m_onChange)
    {
        resource->m_onChange();
    }
    return 0;
}

void CConfigEngineModuleResource::RegisterChangeCallback()
{
    m_moduleManager->RegisterCECallback(m_productWord, &ChangeTrampoline, this);
    // Set only after the registration returned, so one that threw is not taken back in the
    // destructor. The destructor passes the same name, function and context again.
    m_registered = true;
}

// Gives the user's identifier and four rights in fixed places, each ended by a semicolon, with a
// dash for a right the user lacks. A user u who may read both objects but write neither becomes
// u;PR;-;SR;-;
std::string CConfigEngineModuleResource::IdentityText(const ::Brix::Common::Security::CUserContext& user)
{
    auto right = [&](const char* object, ::Brix::Common::Security::AccessType access, const char* token)
    { return user.IsAuthorized(object, access) ? std::string(token) + ";" : std::string("-;"); };
    return user.GetUserUuid() + ";" + right(kPoliciesObject, kRead, "PR") +
           right(kPoliciesObject, kWrite, "PW") + right(kServerSettingsObject, kRead, "SR") +
           right(kServerSettingsObject, kWrite, "SW");
}

std::string CConfigEngineModuleResource::RpcCall(const UserContextPtr& user, std::uint32_t kind,
                                                 const std::string& request)
{
    // Lets one request at a time through this object. ReadValues, GetOptionsText and the
    // conversions already hold the lock when they get here.
    std::lock_guard lock(m_lock);
    std::string answer;
    if (user && !user->GetUserUuid().empty())
    {
        // Parsing into Json instead of Request sorts the members by name, so with a user the text
        // no longer has the order in which it was built.
        auto parsed = Json::parse(request);
        parsed["params"]["user_id"] = IdentityText(*user);
        m_moduleManager->ConfigEngineRpcCall(kind, parsed.dump(), answer);
    }
    else
    {
        // Sent exactly as given, which keeps the member order and the extra blank of
        // GetOptionsFromTransactionForService. A user with an empty identifier takes this way too.
        m_moduleManager->ConfigEngineRpcCall(kind, request, answer);
    }
    return answer;
}

Json CConfigEngineModuleResource::ReadValues(std::uint32_t kind, const std::string& request,
                                             const char* idText, const char* errorPrefix)
{
    std::lock_guard lock(m_lock);
    const auto answer = Json::parse(RpcCall(nullptr, kind, request));
    // The id comes first: an answer with a foreign id is reported as such even when it also
    // carries an error.
    CheckIdentifier(answer, idText);
    CheckError(answer, errorPrefix);
    return Member(answer, "result");
}

// Returns the engine's answer as it came; the id and the error are left to the caller, as
// GetOptions shows.
std::string CConfigEngineModuleResource::GetOptionsText(const Paths& paths)
{
    std::lock_guard lock(m_lock);
    return RpcCall(nullptr, kKindService, ValuesRequest(paths).dump());
}

Json CConfigEngineModuleResource::GetOptions(const Paths& paths)
{
    // The lock is already released when the answer is parsed, since only local data is used from
    // here on.
    const auto answer = Json::parse(GetOptionsText(paths));
    CheckIdentifier(answer, kValuesIdText);
    CheckError(answer, "GetOptions: rpc call returned error");
    return Member(answer, "result");
}

Json CConfigEngineModuleResource::GetOptionForGUI(const Paths& paths)
{
    return ReadValues(kKindGui, ValuesRequest(paths).dump(), kValuesIdText,
                      "CConfigEngineModuleResource::GetOptionForGUI: rpc call returned error");
}

Json CConfigEngineModuleResource::GetOptionsFromTransactionForService(std::int64_t transaction,
                                                                      const Paths& paths)
{
    // The parameters are built anew to get transaction_id between paths and lang; adding it to the
    // finished ones would put it last.
    Request params = Request::object();
    params["paths"] = paths;
    params["transaction_id"] = transaction;
    params["lang"] = kLanguageEnglishUs;
    auto request = ValuesRequest(paths);
    request["params"] = std::move(params);
    // The engine's form of this request has one blank before the transaction
    // member. A text value cannot hold the unescaped quote of this sequence,
    // so its first occurrence is the member itself.
    auto text = request.dump();
    const std::string member = "],\"transaction_id\":";
    // The match starts at the bracket that closes the paths, so + 2 steps over the bracket and the
    // comma: ["a"],"transaction_id":7 becomes ["a"], "transaction_id":7. The paths are dumped as
    // an array even when there are none, so the sequence is always found.
    text.insert(text.find(member) + 2, " ");
    return ReadValues(
        kKindService, text, kValuesIdText,
        "CConfigEngineModuleResource::GetOptionsFromTransactionForService: rpc call returned error");
}

void CConfigEngineModuleResource::SetOptions(const std::vector<std::string>& members)
{
    Request values = Request::object();
    for (const auto& member : members)
    {
        // Each is one complete member; reading it as an object keeps a text
        // that holds several from adding members of its own.
        const auto parsed = Request::parse("{" + member + "}");
        // An empty text gives no member and "a":1,"b":2 gives two; both are refused. All members
        // are read before the request goes out, so one bad text means that nothing is set.
        if (parsed.size() != 1)
        {
            throw std::invalid_argument("SetOptions: a value member must be exactly one JSON member");
        }
        // A name that occurs in several texts keeps its first place and takes the last value.
        values[parsed.begin().key()] = parsed.begin().value();
    }
    Request params = Request::object();
    params["values"] = std::move(values);
    params["lang"] = kLanguageEnglishUs;
    Request request = Request::object();
    request["params"] = std::move(params);
    request["method"] = "_CE.rpc_api.screen_values_set";
    request["id"] = 0;
    // The result is not needed; the call is made for its effect and for the checks of id and
    // error.
    ReadValues(kKindService, request.dump(), "SetOptions: returned id is not same as requested",
               "CConfigEngineModuleResource::SetOptions: rpc call returned error");
}

// Common path of the three conversions, which call it with m_lock held and their input already
// checked for emptiness. `errorPrefix` goes before an error from the engine, and `zeroLengthText`
// is thrown when no result came back.
std::string CConfigEngineModuleResource::Convert(const std::string& request, const char* errorPrefix,
                                                 const char* zeroLengthText)
{
    const auto answer = Json::parse(RpcCall(nullptr, kKindService, request));
    CheckError(answer, errorPrefix);
    const auto result = Member(answer, "result");
    // Covers a missing result, null, [] and {}. An empty text is not caught here and is returned
    // as it is, while a number or a filled object fails in the conversion to a text.
    if (result.is_null() || ((result.is_array() || result.is_object()) && result.empty()))
    {
        throw std::runtime_error(zeroLengthText);
    }
    return result.get<std::string>();
}

std::string CConfigEngineModuleResource::ConvertPolicyToJSON(const std::string& policy)
{
    std::lock_guard lock(m_lock);
    // Refused before the engine is asked; the last text passed to Convert is about an empty answer
    // instead.
    if (policy.empty())
    {
        throw std::runtime_error(
            "CConfigEngineResource::ExportPolicyToJSON Failed to convert policy with error: "
            "Policy length is zero");
    }
    return Convert(
        ConversionRequest(0, "_CE.rpc_api.convert_policy_to_JSON", "policy", policy).dump(),
        "CConfigEngineModuleResource::ConvertPolicyToJSON: Converting policy to JSON failed with error",
        "Converting policy to JSON failed. Exported policy has zero length");
}

std::string CConfigEngineModuleResource::ConvertConfigurationToJSON(const std::string& configuration)
{
    std::lock_guard lock(m_lock);
    if (configuration.empty())
    {
        throw std::runtime_error(
            "CConfigEngineResource::ConvertConfigurationToJSON Failed to convert "
            "configuration with error: Configuration length is zero");
    }
    return Convert(
        ConversionRequest(45, "_CE.rpc_api.convert_configuration_to_JSON", "configuration", configuration)
            .dump(),
        "CConfigEngineModuleResource::ConvertConfigurationToJSON: Converting configuration to JSON failed "
        "with "
        "error",
        "Converting configuration to JSON failed. Converted configuration has zero length");
}

std::string CConfigEngineModuleResource::ConfigurationFromJSON(const std::string& jsonConfiguration)
{
    std::lock_guard lock(m_lock);
    if (jsonConfiguration.empty())
    {
        throw std::runtime_error(
            "CConfigEngineResource::ConfigurationFromJSON Failed with error: JSON Configuration length is "
            "zero");
    }
    // The JSON goes in as one escaped text member, not as a nested object, so it is not parsed on
    // this side.
    return Convert(
        ConversionRequest(45, "_CE.rpc_api.configuration_from_JSON", "json_configuration", jsonConfiguration)
            .dump(),
        "CConfigEngineModuleResource::ConfigurationFromJSON: Converting configuration from JSON failed with "
        "error",
        "Converting configuration from JSON failed. Converted configuration has zero length");
}

// Takes no lock itself, as RpcCall holds it for the call and the rest works on local data. When
// the engine answers with an empty text, the caller gets its own policy back.
std::string CConfigEngineModuleResource::ProcessPolicy(const char* method, const char* errorPrefix,
                                                       const std::string& policy)
{
    const auto answer = Json::parse(
        RpcCall(nullptr, kKindService, PolicyRequest(method, Request::object({{"policy", policy}})).dump()));
    CheckError(answer, errorPrefix);
    return PolicyOrGiven(Member(answer, "result"), policy);
}

std::string CConfigEngineModuleResource::ProcessPolicyForExport(const std::string& policy)
{
    return ProcessPolicy(
        "_CE.rpc_api.process_policy_for_export",
        "CConfigEngineModuleResource::ProcessPolicyForExport: Failed processing policy for export", policy);
}

std::string CConfigEngineModuleResource::ProcessPolicyForDeploy(const std::string& policy)
{
    return ProcessPolicy(
        "_CE.rpc_api.process_policy_for_deploy",
        "CConfigEngineModuleResource::ProcessPolicyForDeploy: Failed processing policy for deploy", policy);
}

std::pair<std::string, std::string> CConfigEngineModuleResource::ProcessPolicyForImport(
    const UserContextPtr& user, const std::string& policy, const std::string& product)
{
    Request params = Request::object();
    params["policy"] = policy;
    params["product"] = product;
    params["init_history"] = true;
    params["get_change_id"] = true;
    // The one request here that passes a user on: RpcCall then adds the identity text as user_id
    // beside these parameters. A null user sends the request without it.
    const auto answer = Json::parse(
        RpcCall(user, kKindService, PolicyRequest("_CE.rpc_api.process_policy_for_import", params).dump()));
    CheckError(answer,
               "CConfigEngineModuleResource::ProcessPolicyForImport: Failed processing policy for import");
    const auto result = Member(answer, "result");
    // The two members differ in what they tolerate: an empty policy is replaced by the given one,
    // but a missing change_id throws a type error. A missing result is null and already fails in
    // the first Member call.
    return {PolicyOrGiven(Member(result, "policy"), policy), Member(result, "change_id").get<std::string>()};
}

// From here on calls go to the module manager without m_lock, so they are not held back by a
// request that is still running in RpcCall.
void CConfigEngineModuleResource::ApplyPolicy(const std::string& policy)
{
    m_moduleManager->ApplyPolicy(policy);
}

void CConfigEngineModuleResource::ApplyPolicyAsConfiguration(const std::string& policy)
{
    m_moduleManager->ApplyPolicyAsConfiguration(policy);
}

std::string CConfigEngineModuleResource::ExportConfiguration(const std::string& path)
{
    return m_moduleManager->ExportConfiguration(path);
}

void CConfigEngineModuleResource::GetRendererFiles(std::vector<Brix::Kernel::ModuleHost::RendererFile>& files,
                                                   const std::optional<std::set<std::string>>& paths)
{
    // The manager works on a copy, so a change to the caller's set after this point does not
    // affect the load.
    const auto copy = paths;
    m_moduleManager->GetRendererFiles(files, copy);
}

std::vector<std::string> CConfigEngineModuleResource::GetEmptyList(const std::string& a, const std::string& b,
                                                                   const std::string& c, const std::string& d)
{
    return m_moduleManager->GetEmptyList(a, b, c, d);
}

std::string CConfigEngineModuleResource::LoadResourceData(std::uint32_t kind, std::uint32_t number)
{
    return m_moduleManager->LoadResourceData(kind, number);
}

std::string CConfigEngineModuleResource::iOSApplyPolicyConvert(const std::string& first,
                                                               const std::string& second)
{
    return m_moduleManager->iOSApplyPolicyConvert(first, second);
}

std::string CConfigEngineModuleResource::iOSApplyPolicyMerge(const std::string& first,
                                                             const std::string& second,
                                                             const std::string& third)
{
    return m_moduleManager->iOSApplyPolicyMerge(first, second, third);
}

// The exact opposite of IsProductForUsers, so each product belongs to one of the two groups; an
// unknown or empty name counts as one for computers and groups.
bool CConfigEngineModuleResource::IsProductForComputersAndGroups(const std::string& product) const
{
    return product != kUserProduct;
}

bool CConfigEngineModuleResource::IsProductForUsers(const std::string& product) const
{
    return product == kUserProduct;
}

void CConfigEngineModuleResource::AddGlobalProductCode(bool flag)
{
    m_moduleManager->AddGlobalProductCode(flag);
}

}  // namespace Brix::Kernel::Common
