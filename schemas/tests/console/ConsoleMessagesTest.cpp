// Console messages: secrets carry the encrypted mark, declared defaults, and required fields that
// make a message incomplete.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "DataDefinition/Common/brix_extensions_proto.pb.h"
#include "NetworkMessage/ConsoleApi/Common/rpcgetfilepartrequest.pb.h"
#include "NetworkMessage/ConsoleApi/Common/rpcgetfilesrequest.pb.h"
#include "NetworkMessage/ConsoleApi/Security/rpcchangenativeuserpasswordrequest.pb.h"
#include "NetworkMessage/ConsoleApi/SessionManagement/authgrpcloginrequest.pb.h"
#include "NetworkMessage/ConsoleApi/TasksTriggers/rpccreateclienttaskrequest.pb.h"
#include "NetworkMessage/ConsoleApi/rpcexceptiondata.pb.h"
#include "schemas/SchemaRegistry.h"

namespace
{
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
namespace Console = Brix::Common::NetworkMessage::ConsoleApi;
namespace Options = Brix::Common::DataDefinition::Common;

// Registration runs before the pool is handed out, on each call, so a test finds its descriptors
// whichever test runs first. The pool lives as long as the program, so the descriptor pointers
// taken from it can be kept.
const DescriptorPool& Pool()
{
    Brix::Common::Schemas::EnsureSchemaFilesRegistered();
    return *DescriptorPool::generated_pool();
}

// Takes its argument by value and changes that copy, so the name held by the descriptor stays as
// it is.
std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsText(const FieldDescriptor& field)
{
    // Bytes fields count as text too, since a secret may be stored as raw bytes. A bool or a
    // number is left out even if its name mentions a password.
    return field.type() == FieldDescriptor::TYPE_STRING || field.type() == FieldDescriptor::TYPE_BYTES;
}

bool IsPassword(const FieldDescriptor& field)
{
    // The search runs on the lowered name and accepts a match anywhere in it, so smtpPassword
    // becomes smtppassword and is found.
    const std::string name = Lower(field.name());
    return IsText(field) &&
           (name.find("password") != std::string::npos || name.find("passphrase") != std::string::npos);
}

// A secret: a password or pass phrase, recovery data, or the user name of a message that carries
// a password with it.
bool IsSecret(const FieldDescriptor& field)
{
    if (!IsText(field))
        return false;
    const std::string name = Lower(field.name());
    // Recovery data is matched by its whole name, because nothing in that name says password.
    // Lower changes case and keeps the underscore, so the literal needs it too.
    if (IsPassword(field) || name == "recovery_data" || name == "recovery_password")
        return true;
    // A user name may carry a prefix, as smtpUsername does, so it is searched for as a part of the
    // name. The word login has to be the whole name, otherwise fields that merely mention a login
    // would be taken for secrets.
    if (name.find("username") == std::string::npos && name != "login")
        return false;
    // A user name counts as secret only beside a password, so the decision needs the message that
    // declares the field. Just its direct fields are looked at: a password inside a nested message
    // does not make the outer user name a secret.
    const Descriptor& owner = *field.containing_type();
    // Calls IsPassword and not IsSecret, which would come back to this loop for a user name and
    // never end. In RpcSendEmailRequest, smtpUsername is a secret because this loop meets
    // smtpPassword.
    for (int i = 0; i < owner.field_count(); ++i)
        if (IsPassword(*owner.field(i)))
            return true;
    return false;
}

// Adds to the caller's set, so one set can gather the fields of many files. The pool holds one
// descriptor per field, which makes the pointer a sound key.
void CollectSecrets(const Descriptor& message, std::set<const FieldDescriptor*>& secrets)
{
    for (int i = 0; i < message.field_count(); ++i)
        if (IsSecret(*message.field(i)))
            secrets.insert(message.field(i));
    // Recursion follows the types declared inside the message, not the types its fields refer to.
    // It therefore ends even for a message that refers to itself, and a type declared in another
    // file is reached when that file is visited.
    for (int i = 0; i < message.nested_type_count(); ++i)
        CollectSecrets(*message.nested_type(i), secrets);
}

TEST(ConsoleMessagesTest, EverySecretCarriesTheEncryptedMark)
{
    std::set<const FieldDescriptor*> secrets;
    for (const auto& name : Brix::Common::Schemas::SchemaFileNames())
    {
        // The prefix ends in a slash, so it matches the folder itself and not a longer folder name
        // that starts alike.
        if (!std::string_view(name).starts_with("NetworkMessage/ConsoleApi/"))
            continue;
        const auto* file = Pool().FindFileByName(name);
        // An assertion that stops the test, since the loop below reads through the pointer.
        ASSERT_NE(file, nullptr) << name;
        for (int i = 0; i < file->message_type_count(); ++i)
            CollectSecrets(*file->message_type(i), secrets);
    }
    // The login of the console, the hub login, password changes, user creation, certificates,
    // the test e-mail and the disk-encryption recovery messages.
    EXPECT_GE(secrets.size(), 19u);
    // The count above is a lower bound, so new secrets may be added freely. The names kept here
    // let the list below check that particular fields were recognised at all.
    std::set<std::string> names;
    for (const FieldDescriptor* field : secrets)
    {
        names.insert(field->full_name());
        // EXPECT keeps the loop going, so one run reports each unmarked secret by its full name.
        EXPECT_TRUE(field->options().GetExtension(Options::encrypted)) << field->full_name();
    }
    // These names check the rules of IsSecret as well as the schema. A field that was renamed, or
    // is no longer recognised, gives a count of 0 here, although the loop above would pass without
    // it. The two user names depend on the rule about a password in the same message.
    for (const char* expected : {
             "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthGrpcLoginRequest.username",
             "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthGrpcLoginRequest.password",
             "Brix.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthHubrpcLoginRequest.password",
             "Brix.Common.NetworkMessage.ConsoleApi.Config.RpcSendEmailRequest.smtpUsername",
             "Brix.Common.NetworkMessage.ConsoleApi.Config.RpcSendEmailRequest.smtpPassword",
             "Brix.Common.NetworkMessage.ConsoleApi.Encryption.RpcGetFDERecoveryDataResponse.recovery_data",
         })
        EXPECT_EQ(names.count(expected), 1u) << expected;
}

// The mark is an option on the field descriptor, and the generated serialiser pays no attention to
// custom options. The round trip shows that marked fields come back with the very values that were
// set.
TEST(ConsoleMessagesTest, EncryptedMarkDoesNotChangeTheWire)
{
    Console::SessionManagement::RpcAuthGrpcLoginRequest login;
    login.set_username("admin");
    login.set_password("secret");
    login.set_isdomainuser(false);
    login.set_locale("en-US");
    // Checked first because a message that lacks a required field cannot make the round trip, and
    // the comparisons below would then say nothing about the mark.
    ASSERT_TRUE(login.IsInitialized());
    Console::SessionManagement::RpcAuthGrpcLoginRequest parsed;
    ASSERT_TRUE(parsed.ParseFromString(login.SerializeAsString()));
    EXPECT_EQ(parsed.username(), "admin");
    EXPECT_EQ(parsed.password(), "secret");
    const auto* username = parsed.GetDescriptor()->FindFieldByName("username");
    ASSERT_NE(username, nullptr);
    // The field number is part of the tag written before the value, so a different number would
    // make older and newer peers misread each other.
    EXPECT_EQ(username->number(), 1);
    EXPECT_EQ(username->label(), FieldDescriptor::LABEL_REQUIRED);
}

// The value an unset field reads as, in text.
std::string DefaultText(const std::string& messageName, const std::string& fieldPath)
{
    // A failed lookup becomes a text in angle brackets instead of a null pointer. No value in the
    // table below looks like that, so a misspelt or removed name fails its row and says which part
    // was not found.
    const Descriptor* message = Pool().FindMessageTypeByName(messageName);
    if (message == nullptr)
        return "<no message " + messageName + ">";
    // Finds a field declared directly in the message and does not split a dotted path. A field of
    // a nested type is reached by giving the nested type's full name as the message, as the
    // IdLabelPair row does.
    const FieldDescriptor* field = message->FindFieldByName(fieldPath);
    if (field == nullptr)
        return "<no field " + fieldPath + ">";
    // The C++ type groups several schema types, so one case covers int32, sint32 and sfixed32
    // alike, and the string case covers bytes as well.
    switch (field->cpp_type())
    {
        case FieldDescriptor::CPPTYPE_BOOL:
            return field->default_value_bool() ? "true" : "false";
        case FieldDescriptor::CPPTYPE_INT32:
            return std::to_string(field->default_value_int32());
        case FieldDescriptor::CPPTYPE_INT64:
            return std::to_string(field->default_value_int64());
        case FieldDescriptor::CPPTYPE_UINT32:
            return std::to_string(field->default_value_uint32());
        case FieldDescriptor::CPPTYPE_UINT64:
            return std::to_string(field->default_value_uint64());
        case FieldDescriptor::CPPTYPE_ENUM:
            // An enum default is given by name, so the table reads ST_UNKNOWN and not a number.
            // Without a declared default, the first value listed in the enum is used.
            return field->default_value_enum()->name();
        case FieldDescriptor::CPPTYPE_STRING:
            // The quotes set an empty string apart from missing text: an empty default comes out
            // as two quote characters, which is what the otp row expects.
            return "\"" + field->default_value_string() + "\"";
        default:
            return "<message>";
    }
}

TEST(ConsoleMessagesTest, UnsetFieldsReadAsTheirDefaults)
{
    const std::string p = "Brix.Common.NetworkMessage.ConsoleApi.";
    const struct
    {
        // Owned strings, because the prefix plus a literal builds a temporary that a string_view
        // would outlive.
        std::string message;
        std::string field;
        // Written the way DefaultText prints it: true or false, decimal numbers, enum names, and
        // strings inside quotes.
        std::string value;
    } cases[] = {
        {p + "Common.RpcGetFilesRequest", "moduleType", "ConfigEngine"},
        {p + "Locations.RpcExecuteOnlineCompanySetupRequest", "skipSetup", "false"},
        {p + "Locations.RpcExecuteOnlineCompanySetupRequest", "rememberConf", "false"},
        {p + "SessionManagement.RpcAuthHubrpcLoginRequest", "otp", "\"\""},
        {p + "SessionManagement.RpcAuthHubrpcLoginRequest", "mobilePhoneNumber", "\"\""},
        {p + "SessionManagement.RpcAuthHubrpcLoginRequest", "requestProvisionSms", "false"},
        {p + "SessionManagement.RpcAuthHubrpcLoginRequest", "rememberDevice", "false"},
        {p + "Security.RpcSetUserTimeZoneRequest", "consoleTimeZoneOffsetMinutes", "0"},
        {p + "Security.RpcSetUserTimeZoneRequest", "consoleTimeZoneDayLightSaving", "false"},
        {p + "Groups.RpcCreateComputerRequest", "resolvefqdn", "true"},
        {p + "Groups.RpcRemoveComputerRequest", "timeoutToMoveInToBackground", "3"},
        {p + "Groups.RpcRemoveStaticGroupRequest", "timeoutToMoveInToBackground", "3"},
        {p + "Groups.RpcModifyComputerRequest", "allowNameDuplicates", "false"},
        {p + "Groupeval.RpcModifyDynamicGroupRequest", "order", "-1"},
        {p + "TasksTriggers.RpcCreateClientTaskRequest", "collisionsHandling", "DUPLICATE"},
        {p + "TasksTriggers.RpcCreateClientTaskRequest", "origin", "USER"},
        {p + "TasksTriggers.RpcCreateNotificationRequest", "isEnabled", "true"},
        {p + "Policies.RpcStartPolicyEditRequest", "lang", "1033"},
        {p + "Policies.RpcStartPolicyEditRequest", "exportedConfigurationCSN", "-1"},
        {p + "Policies.RpcClosePolicyDiffRequest", "transactionId", "-1"},
        {p + "Symbols.RpcGetAllEnumTypesLabelsResponse.IdLabelPair", "id", "ST_UNKNOWN"},
        {p + "RpcExceptionData", "statusCode", "GRPC_OK"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultText(c.message, c.field), c.value) << c.message << "." << c.field;
}

TEST(ConsoleMessagesTest, StatusCodesLeaveOutUnavailableAndDataLoss)
{
    const auto* codes = Console::RpcGrpcStatusCode_descriptor();
    // The numbers 0 to 16 would make 17 values; leaving out 14 and 15 gives 15. The count also
    // fails if a value is added later.
    EXPECT_EQ(codes->value_count(), 15);
    EXPECT_EQ(codes->FindValueByNumber(14), nullptr);
    EXPECT_EQ(codes->FindValueByNumber(15), nullptr);
    // Stops the test on null, since the next line reads the name through this pointer.
    ASSERT_NE(codes->FindValueByNumber(16), nullptr);
    EXPECT_EQ(codes->FindValueByNumber(16)->name(), "GRPC_UNAUTHENTICATED");
    // A reply without a status code says so; the console reads it as GRPC_UNKNOWN.
    Console::RpcExceptionData reply;
    // Only the cause is set, so presence is the sole sign that no code was sent. Reading the field
    // would give its default, GRPC_OK according to the table above, so a reader has to ask
    // has_statuscode() before it trusts the value.
    reply.set_cause("failed");
    EXPECT_FALSE(reply.has_statuscode());
}

// Sets every required field of a message, and of the required messages within it, to a value.
void FillRequired(Message& m, const std::set<std::string>& except = {})
{
    // Descriptor and reflection replace the generated setters, so one function serves whatever
    // message type a test passes in.
    const Descriptor* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i)
    {
        const FieldDescriptor* f = d->field(i);
        // Optional and repeated fields stay untouched, which lets a test check that they are not
        // needed. The exceptions hold names as the schema spells them, so newPassword and not the
        // newpassword of the generated setter.
        if (!f->is_required() || except.count(f->name()))
            continue;
        switch (f->cpp_type())
        {
            case FieldDescriptor::CPPTYPE_STRING:
                // Serves string and bytes fields alike. The content does not matter in these
                // cases, as completeness depends on a field being present and not on its value.
                r->SetString(&m, f, "x");
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                r->SetBool(&m, f, true);
                break;
            case FieldDescriptor::CPPTYPE_INT32:
                r->SetInt32(&m, f, 1);
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                r->SetInt64(&m, f, 1);
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                r->SetUInt32(&m, f, 1);
                break;
            case FieldDescriptor::CPPTYPE_UINT64:
                r->SetUInt64(&m, f, 1);
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                r->SetDouble(&m, f, 1);
                break;
            case FieldDescriptor::CPPTYPE_FLOAT:
                r->SetFloat(&m, f, 1);
                break;
            case FieldDescriptor::CPPTYPE_ENUM:
                // Takes the first declared value, since the number 0 need not be declared in the
                // enum.
                r->SetEnum(&m, f, f->enum_type()->value(0));
                break;
            case FieldDescriptor::CPPTYPE_MESSAGE:
                // MutableMessage creates the inner message and marks it present, and it stays
                // owned by the outer one. The exceptions are not passed on, so they apply to the
                // outermost message alone. The recursion relies on no message requiring itself,
                // directly or through others; such a message could never be complete.
                FillRequired(*r->MutableMessage(&m, f));
                break;
        }
    }
}

// A message whose required fields are not all set is incomplete: it does not serialise and the
// parse of its bytes fails.
TEST(ConsoleMessagesTest, MissingRequiredFieldsMakeAMessageIncomplete)
{
    Console::Common::RpcGetFilePartRequest part;
    part.set_id(4);
    EXPECT_FALSE(part.IsInitialized());
    // The error string lists the paths of the missing required fields, so this shows that
    // maxPartSize is the cause and not the id set above.
    EXPECT_NE(part.InitializationErrorString().find("maxPartSize"), std::string::npos);
    Console::Common::RpcGetFilePartRequest parsed;
    // The partial form skips the completeness check and writes the id alone. ParseFromString reads
    // those bytes and then fails, because the result still lacks a required field.
    EXPECT_FALSE(parsed.ParseFromString(part.SerializePartialAsString()));
    part.set_maxpartsize(1024);
    EXPECT_TRUE(part.IsInitialized());
    // The same target can be used again after the failed parse, since ParseFromString clears the
    // message before reading.
    EXPECT_TRUE(parsed.ParseFromString(part.SerializeAsString()));

    Console::Security::RpcChangeNativeUserPasswordRequest change;
    // Leaves out one field by name and fills the other required ones, so the new password alone
    // decides whether the request is complete.
    FillRequired(change, {"newPassword"});
    EXPECT_FALSE(change.IsInitialized());  // no new password
    change.set_newpassword("n");
    EXPECT_TRUE(change.IsInitialized());  // the actual password is optional
    // FillRequired skips optional fields, so this confirms that the request became complete
    // without the actual password.
    EXPECT_FALSE(change.has_actualpassword());
}

TEST(ConsoleMessagesTest, EmbeddedRequestsMakeTheirEnclosingRequestIncomplete)
{
    const Descriptor* task = Pool().FindMessageTypeByName(
        "Brix.Common.NetworkMessage.ConsoleApi.TasksTriggers.RpcCreateClientTaskRequest");
    ASSERT_NE(task, nullptr);
    const FieldDescriptor* trigger = task->FindFieldByName("createClientTriggerRequest");
    ASSERT_NE(trigger, nullptr);
    // Pins the type of the embedded message, whose own required fields the end of this test relies
    // on.
    ASSERT_EQ(trigger->message_type()->full_name(),
              "Brix.Common.NetworkMessage.ConsoleApi.TasksTriggers.RpcCreateClientTriggerRequest");

    Console::TasksTriggers::RpcCreateClientTaskRequest request;
    // Fill every required field of the task request itself, leaving the embedded trigger request
    // empty but present.
    FillRequired(request);
    // The request is complete here without a trigger, which shows that the trigger field is
    // optional. It also ties the failure below to the one change made in between.
    ASSERT_TRUE(request.IsInitialized()) << request.InitializationErrorString();
    // Asking for the mutable message is enough to make the field present, so the returned pointer
    // is not needed. The field descriptor comes from the generated pool, the same one the
    // generated class uses, as reflection requires.
    request.GetReflection()->MutableMessage(&request, trigger);
    // The completeness check goes down into embedded messages that are present. An optional
    // message that is absent costs nothing, but once present it must have its own required fields.
    EXPECT_FALSE(request.IsInitialized());
    // Paths of missing fields inside an embedded message start with the name of the outer field
    // and a dot, so the dot shows that the gap lies within the trigger and not in the task
    // request.
    EXPECT_NE(request.InitializationErrorString().find("createClientTriggerRequest."), std::string::npos);
}
}  // namespace
