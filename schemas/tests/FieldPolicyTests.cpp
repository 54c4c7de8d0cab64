// The field policies on the schemas' own messages: the options are known
// extensions here, declared by the extensions schema file.
#include "infrastructure/protobuf/ProtobufManager.h"

#include "DataDefinition/Task/Holvard/quarantineupload_proto.pb.h"
#include "DataDefinition/Task/servertaskconfiguration_proto.pb.h"
#include "DataDefinition/Trigger/clienttriggerconfiguration_proto.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
namespace DD = Brix::Common::DataDefinition;
using Brix::Common::Protobuf::CProtobufManager;
using Brix::Common::Protobuf::IsProductInternalField;
using Brix::Common::Protobuf::IsSensitiveField;
using Brix::Common::Protobuf::ToSanitizedDebugString;

// Null leaves both password fields unset rather than empty, so has_password() stays false. Any
// text also sets the certificate password with a prefix: "pw" gives "cert-pw". The login is set in
// both cases because it is a required field.
DD::Task::ServerTaskConfiguration RemoteInstallTask(const char* password)
{
    DD::Task::ServerTaskConfiguration task;
    task.set_tasktype(DD::Task::ServerTaskConfiguration::REMOTE_INSTALLATION);
    auto* install = task.mutable_remoteinstallation();
    install->set_useagentpeercertificatepassword(true);
    install->mutable_usercredentials()->set_login("root");
    if (password != nullptr)
    {
        install->mutable_usercredentials()->set_password(password);
        install->set_agentpeercertificatepassword(std::string("cert-") + password);
    }
    return task;
}

TEST(SchemaFieldPolicies, OptionsOfTheSchemaFiles)
{
    const auto* credentials = DD::Common::UserCredentials::descriptor();
    EXPECT_FALSE(IsProductInternalField(credentials->FindFieldByName("login")));
    // The login is sensitive but not product-internal, so it is masked in log text yet survives
    // the removal of product-internal fields.
    EXPECT_TRUE(IsSensitiveField(credentials->FindFieldByName("login")));
    EXPECT_TRUE(IsProductInternalField(credentials->FindFieldByName("password")));
    const auto* trigger = DD::Trigger::ClientTriggerConfiguration::descriptor();
    EXPECT_TRUE(IsProductInternalField(trigger->FindFieldByName("createdAt")));
    EXPECT_TRUE(IsSensitiveField(
        DD::Task::Holvard::QuarantineUpload::descriptor()->FindFieldByName("objectPassword")));
}

TEST(SchemaFieldPolicies, RemovingKeepsTheRequiredLoginAndClearsThePassword)
{
    auto task = RemoteInstallTask("pw");
    std::vector<std::string> removed;
    CProtobufManager::RemoveProductInternalFields(&task, &removed);
    // Both cleared fields lie inside the remote installation message, not on the task itself, so
    // the list stays empty although the fields are gone.
    EXPECT_TRUE(removed.empty()) << "nested removals are not reported";
    EXPECT_EQ(task.remoteinstallation().usercredentials().login(), "root");
    EXPECT_FALSE(task.remoteinstallation().usercredentials().has_password());
    EXPECT_FALSE(task.remoteinstallation().has_agentpeercertificatepassword());
    // IsInitialized also looks into nested messages, so it would turn false if the removal had
    // taken the required login.
    EXPECT_TRUE(task.IsInitialized());

    DD::Common::UserCredentials credentials;
    credentials.set_login("a");
    credentials.set_password("b");
    // The same list is passed again. It is still empty after the first call, so the single entry
    // expected below comes from this call, where the password is a field of the top-level message.
    CProtobufManager::RemoveProductInternalFields(&credentials, &removed);
    EXPECT_THAT(removed, testing::ElementsAre("Brix.Common.DataDefinition.Common.UserCredentials.password"));
}

TEST(SchemaFieldPolicies, TheLogTextMasksLoginAndPassword)
{
    const auto task = RemoteInstallTask("pw");
    const auto text = ToSanitizedDebugString(task);
    EXPECT_THAT(text, testing::HasSubstr(R"(userCredentials { login: "***" password: "***" })"));
    EXPECT_THAT(text, testing::HasSubstr(R"(agentPeerCertificatePassword: "***")"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("root")));
    // "pw" is also part of "cert-pw", so this one check covers both passwords.
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("pw")));
    // Masking affects only the returned text; the message keeps its real password.
    EXPECT_EQ(task.remoteinstallation().usercredentials().password(), "pw");

    DD::Task::Holvard::QuarantineUpload upload;
    upload.set_objecthash("abc");
    upload.set_objectpassword("infected");
    upload.set_uploadpath("/upload");
    // No password is set here, and the expected text has no password entry: the mask stands in for
    // set values and does not reveal or invent unset ones.
    upload.mutable_usercredentials()->set_login("user");
    EXPECT_EQ(
        ToSanitizedDebugString(upload),
        R"(objectHash: "abc" objectPassword: "***" uploadPath: "/upload" userCredentials { login: "***" })");
}

TEST(SchemaFieldPolicies, AChangedTaskGetsTheStoredPasswordBackUnlessItBringsOne)
{
    const auto stored = RemoteInstallTask("stored");
    struct Case
    {
        // Null stands for an edited task that arrives without passwords.
        const char* incoming;
        const char* password;
        const char* certificatePassword;
    };
    const Case cases[] = {{nullptr, "stored", "cert-stored"}, {"new", "new", "cert-new"}};
    for (const auto& c : cases)
    {
        auto edited = RemoteInstallTask(c.incoming);
        edited.mutable_remoteinstallation()->mutable_usercredentials()->set_login("admin");
        // The stored message is the source and the edited one the target. Only product-internal
        // fields missing from the target are filled: null ends as "stored" and "cert-stored",
        // while "new" stays. The login is not product-internal, so "admin" is not overwritten by
        // "root".
        CProtobufManager::MergeProductInternalFields(&stored, &edited);
        EXPECT_EQ(edited.remoteinstallation().usercredentials().login(), "admin");
        EXPECT_EQ(edited.remoteinstallation().usercredentials().password(), c.password);
        EXPECT_EQ(edited.remoteinstallation().agentpeercertificatepassword(), c.certificatePassword);
    }
}

TEST(SchemaFieldPolicies, TriggerCreationTimeIsRestored)
{
    DD::Trigger::ClientTriggerConfiguration stored;
    stored.set_createdat(1700000000);
    DD::Trigger::ClientTriggerConfiguration edited;
    CProtobufManager::MergeProductInternalFields(&stored, &edited);
    EXPECT_EQ(edited.createdat(), 1700000000u);
    // The list of removed names is optional and left out here.
    CProtobufManager::RemoveProductInternalFields(&edited);
    EXPECT_FALSE(edited.has_createdat());
}
}  // namespace
