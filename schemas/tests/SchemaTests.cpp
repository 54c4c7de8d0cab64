// Checks of the schema library: registration of the files under their paths,
// declared defaults, required fields, reserved numbers and enumerations.
#include "schemas/SchemaRegistry.h"

#include "DataDefinition/Audit/audithistories_proto.pb.h"
#include "DataDefinition/Common/allowed_power_actions_proto.pb.h"
#include "DataDefinition/Common/brix_extensions_proto.pb.h"
#include "DataDefinition/Common/brixversion_proto.pb.h"
#include "DataDefinition/Common/httpproxy_protobuf.pb.h"
#include "DataDefinition/Common/label_proto.pb.h"
#include "DataDefinition/Common/priority_proto.pb.h"
#include "DataDefinition/Common/relativetimeinterval_proto.pb.h"
#include "DataDefinition/Common/timezoneselection_protobuf.pb.h"
#include "DataDefinition/Common/usercredentials_protobuf.pb.h"
#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Kernel/corvane_message_proto.pb.h"
#include "DataDefinition/Logs/LogType.sym.pb.h"
#include "DataDefinition/Nudger/wakeup_proto.pb.h"
#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectreplication_proto.pb.h"
#include "DataDefinition/Symbol/symbol_proto.pb.h"
#include "DataDefinition/Task/Holvard/quarantineupload_proto.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{
namespace gp = google::protobuf;
namespace DD = Brix::Common::DataDefinition;

// The generated pool belongs to the protobuf library and lives as long as the process, so the
// reference and the descriptors taken from it need no release.
const gp::DescriptorPool& Pool()
{
    return *gp::DescriptorPool::generated_pool();
}

TEST(SchemaRegistration, EveryFileOfTheLibraryIsInTheGeneratedPool)
{
    const auto count = Brix::Common::Schemas::EnsureSchemaFilesRegistered();
    // The bound is 224 + 7 = 231. The 224 matches the exact count of DataDefinition files checked
    // further down; the rest covers files under other roots. The unsigned literals match the
    // unsigned count.
    EXPECT_GE(count, 224u + 7u);
    // The set drops repeated names, so its size falls below the count if a file is listed twice.
    // The two iterators come from separate calls, which works only while SchemaFileNames refers to
    // the same container each time.
    std::set<std::string> unique(Brix::Common::Schemas::SchemaFileNames().begin(),
                                 Brix::Common::Schemas::SchemaFileNames().end());
    EXPECT_EQ(unique.size(), count) << "a schema file is listed twice";
}

TEST(SchemaRegistration, FilesAreFoundByPathWithTheirPackage)
{
    // The path is the name a file was compiled under, relative to the schema root and with forward
    // slashes; the pool knows files by exactly this text.
    struct Case
    {
        const char* path;
        const char* package;
    };
    const Case cases[] = {
        {"DataDefinition/Common/uuid_protobuf.proto", "Brix.Common.DataDefinition.Common"},
        {"DataDefinition/Common/brix_extensions_proto.proto", "Brix.Common.DataDefinition.Common"},
        {"DataDefinition/Logs/LogType.sym.proto", "Brix.Common.DataDefinition.Logs"},
        {"DataDefinition/Scheduler/TimeEvent.proto", "Brix.Common.DataDefinition.Scheduler"},
        {"DataDefinition/FilterAdvisor/InputList_proto.proto", "Brix.Common.DataDefinition.FilterAdvisor"},
        {"DataDefinition/Cleanup/cleanuplogs_operations.proto", "Brix.Common.DataDefinition.Cleanup"},
        {"DataDefinition/ExportImport/export_import_format.proto", "Brix.Common.DataDefinition.ExportImport"},
        {"DataDefinition/Network/connection_proto.proto", "Brix.Common.DataDefinition.Network"},
        {"DataDefinition/Kernel/corvane_message_proto.proto", "Brix.Common.DataDefinition.Kernel"},
        {"DataDefinition/Nudger/wakeup_proto.proto", "Brix.Common.DataDefinition.Nudger"},
        {"DataDefinition/Settings/server_settings_proto.proto", "Brix.Common.DataDefinition.Settings"},
        {"DataDefinition/Task/Holvard/quarantineupload_proto.proto",
         "Brix.Common.DataDefinition.Task.Holvard"},
        {"DataDefinition/Replication/replicationlogfilter_proto.proto",
         "Brix.Common.DataDefinition.Replication"},
        {"DataDefinition/Audit/audithistories_proto.proto", "Brix.Common.DataDefinition.Audit"},
        {"google/api/annotations.proto", "google.api"},
        {"google/rpc/status.proto", "google.rpc"},
    };
    for (const auto& c : cases)
    {
        const auto* file = Pool().FindFileByName(c.path);
        // The pointer is used on the next line, so a missing file ends the test here, while a
        // wrong package only records a failure and lets the loop go on.
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_EQ(file->package(), c.package) << c.path;
    }
    // The lookup takes no near matches: "uuid.proto" finds nothing although "uuid_protobuf.proto"
    // exists in the same directory.
    EXPECT_EQ(Pool().FindFileByName("DataDefinition/Common/uuid.proto"), nullptr);
}

// The data-definition family: proto2, package from the directory (two
// directories declare another one), and the extensions file imported by all
// but the two export stream files.
TEST(SchemaRegistration, DataDefinitionFilesFollowTheFamilyRules)
{
    // Counts the files that reach the checks, so that the loop cannot pass by matching none.
    int checked = 0;
    for (const auto& name : Brix::Common::Schemas::SchemaFileNames())
    {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Files under other roots follow other rules and are skipped.
        if (name.rfind("DataDefinition/", 0) != 0)
        {
            continue;
        }
        ++checked;
        const auto* file = Pool().FindFileByName(name);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->syntax(), gp::FileDescriptor::SYNTAX_PROTO2) << name;

        // For "DataDefinition/Task/Holvard/quarantineupload_proto.proto" the directory is
        // "DataDefinition/Task/Holvard", and the expected package becomes
        // "Brix.Common.DataDefinition.Task.Holvard".
        std::string directory = name.substr(0, name.rfind('/'));
        std::string expected = "Brix.Common." + directory;
        for (auto& ch : expected)
        {
            if (ch == '/')
            {
                ch = '.';
            }
        }
        // These two directories replace the derived name completely: Installers files declare the
        // Repository package, and Hubrpc files leave out "Common.DataDefinition". The replacement
        // must follow the loop above, because it compares the directory with its slashes but sets
        // a dotted name.
        if (directory == "DataDefinition/Installers")
        {
            expected = "Brix.Common.DataDefinition.Repository";
        }
        else if (directory == "DataDefinition/Hubrpc")
        {
            expected = "Brix.Hubrpc";
        }
        EXPECT_EQ(file->package(), expected) << name;

        const std::string extensions = "DataDefinition/Common/brix_extensions_proto.proto";
        // The extensions file cannot import itself. The skipped files have already been counted
        // and had their syntax and package checked, so only the import rule is waived for them.
        if (name == extensions || name == "DataDefinition/ExportImport/export_import_format.proto" ||
            name == "DataDefinition/ExportImport/export_import_metadata.proto")
        {
            continue;
        }
        bool imports = false;
        // Only direct imports are listed as dependencies; reaching the extensions file through
        // another import does not satisfy the rule.
        for (int i = 0; i < file->dependency_count(); ++i)
        {
            imports = imports || file->dependency(i)->name() == extensions;
        }
        EXPECT_TRUE(imports) << name;
    }
    // The count is exact, so adding or removing a DataDefinition file means changing this number,
    // and the lower bound in the registration test should move with it.
    EXPECT_EQ(checked, 224);
}

TEST(SchemaTypes, FullNamesOfNestedAndSharedTypes)
{
    // An enumeration declared inside a message carries the message name in its full name, hence
    // "Label.Type".
    EXPECT_NE(Pool().FindEnumTypeByName("Brix.Common.DataDefinition.Common.Label.Type"), nullptr);
    EXPECT_EQ(DD::Common::Uuid::descriptor()->full_name(), "Brix.Common.DataDefinition.Common.Uuid");
    // Descriptors can be compared by pointer because one pool holds a single descriptor per type.
    // field(0) is the first field in declaration order, not the field with number 0.
    EXPECT_EQ(DD::Nudger::WakeUp::descriptor()->field(0)->message_type(), DD::Common::Uuid::descriptor());
    // A template inside an export refers to the top-level template, not to itself.
    const auto* nested = Pool().FindMessageTypeByName(
        "Brix.Common.DataDefinition.Reports.ReportTemplatesExport.ReportTemplate");
    ASSERT_NE(nested, nullptr);
    const auto* field = nested->FindFieldByName("report_template");
    ASSERT_NE(field, nullptr);
    // Protobuf resolves a type name from the innermost scope outwards, so a bare "ReportTemplate"
    // inside the nested message would find the nested type itself. The full name shows which of
    // the two types the field really uses.
    EXPECT_EQ(field->message_type()->full_name(), "Brix.Common.DataDefinition.Reports.ReportTemplate");
}

TEST(SchemaDefaults, UnsetFieldsReadTheirDeclaredDefaults)
{
    struct Case
    {
        const char* what;
        // Each check is a callable, so one table can hold conditions on unrelated message types;
        // the text beside it appears only on failure.
        std::function<bool()> check;
    };
    // Nothing is ever set on this message. Reading an unset submessage returns its default
    // instance, so chains such as network().port() yield the declared defaults. The lambdas hold
    // it by reference, so it must outlive the table.
    const DD::Settings::ServerSettings settings;
    const Case cases[] = {
        {"BrixVersion.version", [] { return DD::Common::BrixVersion().version() == "13.1"; }},
        {"Label.type", [] { return DD::Common::Label().type() == DD::Common::Label::STR_RES_ID; }},
        {"PriorityHolder.priority",
         [] { return DD::Common::PriorityHolder().priority() == DD::Common::PRIORITY_NORMAL; }},
        {"SymbolDefinition data type is ST_UNKNOWN 99",
         []
         {
             // Both the symbol and its number are checked. Without a declared default, a proto2
             // enum field reads the first value listed, and the number is what is written to the
             // wire.
             return DD::Symbol::SymbolDefinition().symbol_data_type() ==
                        DD::Symbol::SymbolDefinition::ST_UNKNOWN &&
                    DD::Symbol::SymbolDefinition::ST_UNKNOWN == 99;
         }},
        {"SymbolDefinition aggregation is SA_UNKNOWN 4",
         []
         {
             return DD::Symbol::SymbolDefinition().symbol_aggregation() ==
                        DD::Symbol::SymbolDefinition::SA_UNKNOWN &&
                    DD::Symbol::SymbolDefinition::SA_UNKNOWN == 4;
         }},
        {"UTCTime time of day",
         []
         {
             const DD::Common::UTCTime t;
             return t.hour() == 0 && t.minute() == 0 && t.second() == 0;
         }},
        {"RelativeTimeInterval bounds and rounding",
         []
         {
             const DD::Common::RelativeTimeInterval r;
             // A proto2 bool without a declared default reads false, so the true value of
             // roundduration depends on its default clause. The same holds for durationfrom, which
             // reads 1 and not 0.
             return r.durationfrom() == 1 && r.durationto() == 0 && r.roundduration() &&
                    !r.rounddurationfrom() && !r.rounddurationto();
         }},
        {"AllowedActions",
         []
         {
             const DD::Common::AllowedActions a;
             return a.postpone() == DD::Common::AllowedActions::Cannot && !a.cancelaction();
         }},
        {"TimeZoneSelection.TimeZone daylight saving",
         [] { return DD::Common::TimeZoneSelection::TimeZone().use_daylight_saving(); }},
        {"agent port 2222", [&] { return settings.network().port() == 2222; }},
        {"console port 2223", [&] { return settings.network().console_port() == 2223; }},
        {"public REST port 9443", [&] { return settings.public_api().rest().public_port() == 9443; }},
        {"internal REST port 2224", [&] { return settings.public_api().rest().internal_port() == 2224; }},
        {"proxy port 3128", [&] { return settings.connectivity().proxy().port() == 3128; }},
        {"SMTP port 25", [&] { return settings.email_sender().smtp().port() == 25; }},
        {"syslog port 514", [] { return DD::Settings::Syslog::Config().port() == 514; }},
    };
    for (const auto& c : cases)
    {
        // EXPECT keeps the loop going, so one run reports every default that differs.
        EXPECT_TRUE(c.check()) << c.what;
    }
}

// A message with a required field missing fails to parse; with the field
// present it parses.
TEST(SchemaRequiredFields, ParsingFailsWhenARequiredFieldIsMissing)
{
    // The messages are built complete first. The table below refers to them without copying, so
    // they must stay alive and unchanged until the loop ends.
    DD::Common::Uuid uuid;
    uuid.set_uuid("6f1c1f0e-1d4b-4b8a-9e3a-0a0b0c0d0e0f");
    DD::Common::UserCredentials credentials;
    credentials.set_login("admin");
    credentials.set_password("secret");
    DD::Common::HttpProxy proxy;
    proxy.set_server("proxy.example");
    proxy.set_port(3128);
    DD::Nudger::WakeUp wakeUp;
    *wakeUp.mutable_senderuuid() = uuid;
    *wakeUp.mutable_targetuuid() = uuid;
    wakeUp.set_counter(7);
    DD::Kernel::CorvaneMessage corvane;
    corvane.set_message_type(DD::Kernel::CorvaneMessage::TELVANEWAKEUPCALL);

    struct Case
    {
        const char* what;
        // Message is an abstract base and cannot be stored by value, so the row keeps a reference
        // to the complete message.
        const gp::Message& complete;
        // Receives a copy of the row's own complete message, so the static_cast in each row is
        // valid only if it names the same type as that message. A row that mixes two types would
        // have undefined behaviour.
        std::function<void(gp::Message&)> removeRequired;
    };
    const Case cases[] = {
        {"Uuid without uuid", uuid, [](gp::Message& m) { static_cast<DD::Common::Uuid&>(m).clear_uuid(); }},
        {"UserCredentials without login", credentials,
         [](gp::Message& m) { static_cast<DD::Common::UserCredentials&>(m).clear_login(); }},
        {"HttpProxy without server", proxy,
         [](gp::Message& m) { static_cast<DD::Common::HttpProxy&>(m).clear_server(); }},
        {"HttpProxy without port", proxy,
         [](gp::Message& m) { static_cast<DD::Common::HttpProxy&>(m).clear_port(); }},
        {"WakeUp without counter", wakeUp,
         [](gp::Message& m) { static_cast<DD::Nudger::WakeUp&>(m).clear_counter(); }},
        {"WakeUp with an incomplete sender", wakeUp,
         [](gp::Message& m) { static_cast<DD::Nudger::WakeUp&>(m).mutable_senderuuid()->clear_uuid(); }},
        {"CorvaneMessage without message_type", corvane,
         [](gp::Message& m) { static_cast<DD::Kernel::CorvaneMessage&>(m).clear_message_type(); }},
    };
    for (const auto& c : cases)
    {
        // New() makes an empty message of the same concrete type and hands it to the caller, so
        // the unique_ptr owns it.
        std::unique_ptr<gp::Message> parsed(c.complete.New());
        // Parsing the complete message first shows that the failure below comes from the removed
        // field alone.
        EXPECT_TRUE(parsed->ParseFromString(c.complete.SerializeAsString())) << c.what;

        // The removal works on a copy because several rows share one message: both HttpProxy rows
        // need server and port present at the start, and both WakeUp rows use the same wakeUp.
        std::unique_ptr<gp::Message> incomplete(c.complete.New());
        incomplete->CopyFrom(c.complete);
        c.removeRequired(*incomplete);
        // The plain serializer requires all required fields and stops the process in debug builds
        // if one is missing; the partial one leaves out that check.
        const auto bytes = incomplete->SerializePartialAsString();
        EXPECT_FALSE(parsed->ParseFromString(bytes)) << c.what;
        // The same bytes are accepted once the required-field check is off, so the data is well
        // formed and only the missing field made the parse fail. Parsing clears the target first,
        // so reusing the message is fine.
        EXPECT_TRUE(parsed->ParsePartialFromString(bytes)) << c.what;
    }
}

TEST(SchemaReservedNumbers, StaticObjectReplicationKeepsOneToSevenFree)
{
    const auto* d = DD::StaticObject::StaticObjectReplication::descriptor();
    // The numbers must be both reserved and unused. The reservation makes the schema compiler
    // reject a later field that tries to take one of them.
    for (int n = 1; n <= 7; ++n)
    {
        EXPECT_TRUE(d->IsReservedNumber(n)) << n;
        EXPECT_EQ(d->FindFieldByNumber(n), nullptr) << n;
    }
    // Pins the end of the reserved range: 7 is reserved, 8 is the first number in use.
    EXPECT_FALSE(d->IsReservedNumber(8));
    ASSERT_NE(d->FindFieldByNumber(8), nullptr);
    EXPECT_EQ(d->FindFieldByNumber(8)->name(), "object_version");
    EXPECT_EQ(d->FindFieldByNumber(11)->name(), "hash");
}

TEST(SchemaEnums, LogTypeValues)
{
    const auto* e = DD::Logs::LogType_descriptor();
    EXPECT_EQ(e->value_count(), 208);
    // value(0) is the first value declared, not the smallest number. A proto2 field of this type
    // without its own default therefore reads 110, although smaller numbers such as 1 and 4 exist.
    EXPECT_EQ(e->value(0)->name(), "COMPUTER_SO_STATUS");
    EXPECT_EQ(e->value(0)->number(), 110);
    struct Case
    {
        int number;
        bool valid;
    };
    // The numbering has gaps: 1 and 4 are valid, 2 and 3 are not. Zero is no valid value either,
    // so code must not take it for a known log type.
    const Case cases[] = {{1, true},  {4, true},  {93, true}, {122, true},  {269, true},
                          {2, false}, {3, false}, {0, false}, {270, false}, {-1, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(DD::Logs::LogType_IsValid(c.number), c.valid) << c.number;
    }
    // These numbers identify log types in serialized data, so they must stay fixed even if the
    // list around them grows.
    EXPECT_EQ(DD::Logs::THREAT_EVENT, 93);
    EXPECT_EQ(DD::Logs::AUDIT_EVENT, 122);
    EXPECT_EQ(DD::Logs::RANSOMWAREROLLBACK_RESTOREDFILES_EVENT, 269);
    EXPECT_EQ(DD::Logs::QUARANTINE_CONTENT_HISTORY, 82);
}

TEST(SchemaFieldOptions, SecretsCarryTheirMarks)
{
    // Returns the encrypted mark first and the product_internal mark second. An option that a
    // field does not set reads as the option's default, which is why objectHash gives two false
    // values. The field pointer is used unchecked, so the name looked up must exist.
    const auto marks = [](const gp::FieldDescriptor* f)
    {
        return std::pair{f->options().GetExtension(DD::Common::encrypted),
                         f->options().GetExtension(DD::Common::product_internal)};
    };
    const auto* credentials = DD::Common::UserCredentials::descriptor();
    EXPECT_EQ(marks(credentials->FindFieldByName("login")), std::pair(true, false));
    EXPECT_EQ(marks(credentials->FindFieldByName("password")), std::pair(true, true));
    const auto* upload = DD::Task::Holvard::QuarantineUpload::descriptor();
    // The object password is encrypted but not product-internal, unlike the password of the user
    // credentials, so the two passwords fall under different removal rules.
    EXPECT_EQ(marks(upload->FindFieldByName("objectPassword")), std::pair(true, false));
    EXPECT_EQ(marks(upload->FindFieldByName("objectHash")), std::pair(false, false));
}

TEST(SchemaOneOf, AuditHistoriesKeepsOnlyTheLastHistorySet)
{
    DD::Audit::AuditHistories histories;
    // Asking for the mutable member already selects it in the oneof, even though nothing is
    // written to it.
    histories.mutable_clienttaskchanges();
    // Selecting another member destroys the one held before, so a pointer to the client task
    // changes must not be used after this line.
    histories.mutable_policydata()->set_product("product");
    EXPECT_FALSE(histories.has_clienttaskchanges());
    EXPECT_TRUE(histories.has_policydata());
    EXPECT_EQ(histories.AuditHistoryObject_case(), DD::Audit::AuditHistories::kPolicyData);
}
}  // namespace
