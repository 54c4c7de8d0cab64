/*
 * Checks the server configuration resource, which loads the stored settings from a database once
 * and then answers from memory. Before AttachDatabase it gives cautious defaults or throws;
 * afterwards its getters translate the stored message into plain values, filling in defaults,
 * unscrambling passwords and mapping enumerators. Saving writes to the database first and calls
 * the change function only on success. The fixture pairs a temporary install directory with an
 * in-memory database whose mapper counts reads and can be told to fail a store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/SettingsDatabase.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

using Brix::Common::Kernel::IResource;
using Brix::Common::Kernel::ResourceType;
using Brix::Kernel::CServerConfigurationResourceImpl;
using namespace Brix::Testing;
namespace Settings = Brix::Common::DataDefinition::Settings;
namespace Values = Brix::Kernel::ServerSettingsValues;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

namespace
{

// Reports whatever type it is given but offers no settings mapper, so it can pose as a database by
// its type number alone.
class CFakeResource : public IResource
{
public:
    explicit CFakeResource(ResourceType type) : m_type(type) {}
    ResourceType GetResourceType() const override { return m_type; }

private:
    ResourceType m_type;
};

// Sets nothing but the trace level, so a test can tell by that one number which settings are in
// effect.
Settings::ServerSettings WithLevel(Settings::Logging::Verbosity level)
{
    Settings::ServerSettings settings;
    settings.mutable_logging()->set_trace_log_verbosity(level);
    return settings;
}

class ServerConfigurationTest : public testing::Test
{
protected:
    // Gives a resource with no database attached. The install configuration gets the temporary
    // directory with a trailing slash, and the logs directory is prepared first because the trace
    // switch is looked for there.
    std::unique_ptr<CServerConfigurationResourceImpl> Make()
    {
        m_dir.Dir("logs");
        return std::make_unique<CServerConfigurationResourceImpl>(
            std::make_shared<CTestInstallConfiguration>(m_dir.Path().string() + "/"));
    }

    /// A resource with `stored` loaded through the in-memory database.
    std::unique_ptr<CServerConfigurationResourceImpl> Loaded(const Settings::ServerSettings& stored)
    {
        // The settings must be stored before attaching, since attaching reads them once. The
        // database is shared within a test, so a later call replaces the stored settings but not
        // what an earlier resource has already loaded.
        auto settings = Make();
        m_database->mapper->Store(stored);
        settings->AttachDatabase(m_database);
        return settings;
    }

    CTempDirectory m_dir;
    std::shared_ptr<CSettingsDatabase> m_database = std::make_shared<CSettingsDatabase>();
};

}  // namespace

TEST_F(ServerConfigurationTest, BeforeTheSettingsAreLoaded)
{
    auto settings = Make();
    EXPECT_EQ(static_cast<const IResource&>(*settings).GetResourceType(), ResourceType::ServerConfiguration);
    EXPECT_FALSE(settings->IsTraceAll());
    // Empty means not known yet; once settings are loaded the same call gives a definite true or
    // false.
    EXPECT_FALSE(settings->IsRestApiEnabled().has_value());
    // Nothing leaves the machine before the stored settings allow it.
    EXPECT_FALSE(settings->IsTelemetryEnabled());
    EXPECT_EQ(settings->GetTraceLogVerbosity(), 3);
    EXPECT_THAT([&] { settings->GetServerSettings(); },
                ThrowsMessage<std::runtime_error>("ServerConfigurationResource not initialized yet."));
    EXPECT_THAT([&] { settings->SaveServerSettings(Settings::ServerSettings()); },
                ThrowsMessage<std::runtime_error>("ServerConfigurationResource not initialized yet."));
    // Equal addresses show that the getter hands out a reference to one lasting string and not a
    // fresh one each time.
    EXPECT_EQ(&settings->GetEmptyText(), &settings->GetEmptyText());
    EXPECT_EQ(settings->GetEmptyText(), "");
    std::vector<std::string> list{"a", "b", "c"};
    settings->ClearList(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(ServerConfigurationTest, TraceAllSwitchInTheLogsDirectoryMeansTraceWhateverIsStored)
{
    // Anything at either path counts: a file or a directory.
    for (const bool directory : {false, true})
    {
        // With the outer loop this makes four cases: each of the two names, once as a file and
        // once as a directory.
        for (const char* name : {"traceAll", "traceAll.txt"})
        {
            SCOPED_TRACE(name);
            const auto path = m_dir.Path() / "logs" / name;
            std::filesystem::create_directories(m_dir.Path() / "logs");
            if (directory)
                std::filesystem::create_directory(path);
            else
                m_dir.Write(std::string("logs/") + name, "");
            // Built only after the switch is in place, and fresh for each case.
            auto settings = Make();
            EXPECT_TRUE(settings->IsTraceAll());
            EXPECT_EQ(settings->GetTraceLogVerbosity(), 0);
            // LOG_FATAL would map to 5, so the 0 after attaching proves that the switch outranks
            // the stored level.
            m_database->mapper->Store(WithLevel(Settings::Logging::LOG_FATAL));
            settings->AttachDatabase(m_database);
            EXPECT_EQ(settings->GetTraceLogVerbosity(), 0);
            // A leftover entry would keep trace on in the next case and hide a name that does not
            // work.
            std::filesystem::remove_all(path);
        }
    }
    // Only the exact names count.
    m_dir.Write("logs/traceall.txt", "");
    // 4 differs both from the trace level 0 and from the default 3, so it can only come from the
    // stored setting.
    EXPECT_EQ(Loaded(WithLevel(Settings::Logging::LOG_ERROR))->GetTraceLogVerbosity(), 4);
}

TEST_F(ServerConfigurationTest, StoredLevelsMapOntoTheTraceLogLevels)
{
    const std::pair<Settings::Logging::Verbosity, int> cases[] = {
        {Settings::Logging::LOG_TRACE, 0},       {Settings::Logging::LOG_DEBUG, 1},
        {Settings::Logging::LOG_INFORMATION, 2}, {Settings::Logging::LOG_WARNING, 3},
        {Settings::Logging::LOG_ERROR, 4},       {Settings::Logging::LOG_FATAL, 5}};
    for (const auto& [stored, level] : cases)
        EXPECT_EQ(Loaded(WithLevel(stored))->GetTraceLogVerbosity(), level) << stored;
    // Without a logging member the default is warning.
    EXPECT_EQ(Loaded(Settings::ServerSettings())->GetTraceLogVerbosity(), 3);
}

TEST_F(ServerConfigurationTest, AttachDatabaseNeedsTheSettingsMapperAndLoadsOnce)
{
    auto settings = Make();
    // Null and an object that merely claims the Database type fail alike: what counts is whether
    // the settings mapper can be reached.
    for (const auto& resource : std::vector<std::shared_ptr<IResource>>{
             nullptr, std::make_shared<CFakeResource>(ResourceType::Database)})
        EXPECT_THAT([&] { settings->AttachDatabase(resource); },
                    ThrowsMessage<std::runtime_error>("ServerConfigurationResource AttachDatabase failed!"));

    // Without stored settings the mapper's error passes and nothing is loaded.
    EXPECT_THAT([&] { settings->AttachDatabase(m_database); },
                ThrowsMessage<std::runtime_error>("Server settings in DB are empty."));
    EXPECT_FALSE(settings->IsRestApiEnabled().has_value());

    auto loaded = Loaded(WithLevel(Settings::Logging::LOG_DEBUG));
    // The failed attach above already counted as one read; loading the second resource makes two.
    EXPECT_EQ(m_database->mapper->reads, 2);
    m_database->mapper->Store(WithLevel(Settings::Logging::LOG_FATAL));
    // Attaching again returns without reading. The count stays at 2 and the level stays at debug,
    // 1, although the database now holds fatal, 5.
    loaded->AttachDatabase(m_database);
    EXPECT_EQ(m_database->mapper->reads, 2);
    EXPECT_EQ(loaded->GetTraceLogVerbosity(), 1);
    // The optional now holds a value, false, where it was empty before loading.
    EXPECT_EQ(loaded->IsRestApiEnabled(), std::optional<bool>(false));
}

TEST_F(ServerConfigurationTest, DefaultsOfTheReadOperations)
{
    // An empty message is stored, so the values below are defaults and nothing was configured.
    auto settings = Loaded(Settings::ServerSettings());
    EXPECT_EQ(settings->GetAgentPort(), 2222);
    EXPECT_EQ(settings->GetPort(), 2222);
    EXPECT_FALSE(settings->GetForceSha2());
    EXPECT_EQ(settings->GetConsolePort(), 2223);
    const auto cleanup = settings->GetCleanupSettings();
    EXPECT_EQ((std::vector<int>{cleanup.managementLogAge, cleanup.fixedOne, cleanup.detectionLogAge,
                                cleanup.auditLogAge, cleanup.monitoringLogAge}),
              (std::vector<int>{30, 1, 180, 365, 30}));
    const auto smtp = settings->GetSmtpSettings();
    EXPECT_FALSE(smtp.enabled);
    EXPECT_EQ(smtp.host, "");
    EXPECT_EQ(smtp.port, 25);
    EXPECT_EQ(smtp.connectionSecurity, 1);
    EXPECT_EQ(smtp.user, "");
    EXPECT_EQ(smtp.password, "");
    EXPECT_EQ(smtp.authentication, 1);
    EXPECT_EQ(smtp.senderAddress, "");
    EXPECT_EQ(settings->GetUpdateConfiguration().server, "AUTOSELECT");
    EXPECT_EQ(settings->GetUpdateConfiguration().type, 0);
    EXPECT_EQ(settings->GetUpdateTrigger().cron, "R R R/6 * * ? *");
    EXPECT_EQ(settings->GetRepositoryServer(), "AUTOSELECT");
    // Loaded settings that say nothing about telemetry mean on, whereas before loading the answer
    // is off.
    EXPECT_TRUE(settings->IsTelemetryEnabled());
    EXPECT_TRUE(settings->IsAutomaticPairingEnabled());
    EXPECT_FALSE(settings->IsSha2Forced());
    EXPECT_FALSE(settings->IsSyslogEnabled());
    const auto proxy = settings->GetProxySettings();
    EXPECT_FALSE(proxy.enabled);
    EXPECT_EQ(proxy.port, 3128);
    EXPECT_TRUE(proxy.directFallback);
    EXPECT_EQ(settings->GetUiCustomization().logoType, 0);
    EXPECT_EQ(settings->GetServerCertificate().type, 0);
    const auto tessmoor = settings->GetPrivateTessmoorSettings();
    // Valid even though nothing is stored for this service; the port and protocol are then
    // defaults and the key is empty.
    EXPECT_TRUE(tessmoor.valid);
    EXPECT_EQ(tessmoor.port, 444);
    EXPECT_EQ(tessmoor.protocol, 2);
    EXPECT_TRUE(tessmoor.publicKey.empty());
}

TEST_F(ServerConfigurationTest, StoredValuesAndPasswordsAreHandedOut)
{
    // Installed before the first password is scrambled, so that scrambling here and unscrambling
    // in the getters work from the same table.
    InstallProjectScrambleKeyTable();
    Settings::ServerSettings stored;
    // Too large for a 16-bit port. The getters keep the low 16 bits: 70000 - 65536 = 4464.
    stored.mutable_network()->set_port(70000);
    stored.mutable_network()->set_force_sha2(true);
    auto* certificate = stored.mutable_network()->mutable_signingcertificate();
    certificate->set_blob("UEZY");
    // Passwords are stored scrambled and handed out in plain form, while the blob passes through
    // unchanged.
    certificate->set_password(Brix::Common::Library::XorScrambleString("pfx-pass", false));
    certificate->set_certificatetype(Brix::Common::DataDefinition::Common::SSLCertificate::PFX);
    auto* smtp = stored.mutable_email_sender()->mutable_smtp();
    smtp->set_host("mail.example");
    smtp->mutable_credentials()->set_username("mailer");
    smtp->mutable_credentials()->set_password(Brix::Common::Library::XorScrambleString("s3cret", false));
    smtp->set_connection_security(Brix::Common::DataDefinition::EmailSender::STARTTLS);
    // HTTPS comes out as 0, which differs from the 2 given when no protocol is stored, so the test
    // can tell a stored value from the default.
    stored.mutable_private_services()->mutable_private_tessmoor()->set_protocol(
        Settings::PrivateServices::HTTPS);
    stored.mutable_network()->mutable_multicast_addresses()->add_addresses()->set_ip("239.0.0.1");
    stored.mutable_network()->mutable_multicast_addresses()->add_addresses()->set_ip("ff02::1");
    auto settings = Loaded(stored);

    EXPECT_EQ(settings->GetAgentPort(), 4464);
    EXPECT_EQ(settings->GetPort(), 4464);
    EXPECT_TRUE(settings->GetForceSha2());
    EXPECT_EQ(settings->GetSslCertificate().password, "pfx-pass");
    EXPECT_EQ(settings->GetSslCertificate().blob, "UEZY");
    EXPECT_EQ(settings->GetSslCertificate().type, 2);
    EXPECT_EQ(settings->GetSmtpSettings().password, "s3cret");
    EXPECT_EQ(settings->GetSmtpSettings().connectionSecurity, 3);
    EXPECT_EQ(settings->GetPrivateTessmoorSettings().protocol, 0);
    // The getter appends: the entry already in the list must survive, followed by the stored
    // addresses in their order.
    std::vector<std::string> addresses{"kept"};
    settings->GetWakeUpMulticastAddresses(addresses);
    EXPECT_THAT(addresses, ElementsAre("kept", "239.0.0.1", "ff02::1"));
    // The whole message comes back as stored, so its passwords are still scrambled and the port is
    // still 70000; only the individual getters convert.
    EXPECT_EQ(settings->GetServerSettings().SerializeAsString(), stored.SerializeAsString());
}

TEST_F(ServerConfigurationTest, OutOfRangeStoredValuesFailWithTheirText)
{
    // The valid numbers have gaps. 8 lies between the accepted 7 and 9, so a plain range check
    // would wrongly let it through.
    EXPECT_THAT([] { Values::SmtpAuthentication(8); },
                ThrowsMessage<std::runtime_error>("Unknown email sender smtp authentication type."));
    EXPECT_THAT([] { Values::SmtpConnectionSecurity(4); },
                ThrowsMessage<std::runtime_error>("Unknown email sender smtp connection security type."));
    for (const int valid : {1, 2, 3, 4, 5, 6, 7, 9, 10, 15})
        EXPECT_EQ(Values::SmtpAuthentication(valid), valid);
}

TEST_F(ServerConfigurationTest, PublicKeysAreDecodedPairByPair)
{
    // Two digits make one byte and case does not matter: "aB" gives 0xAB and "0f" gives 0x0F.
    EXPECT_EQ(Values::DecodePublicKey("aB0f"), (std::vector<std::uint8_t>{0xAB, 0x0F}));
    EXPECT_TRUE(Values::DecodePublicKey("").empty());
    // Three digits leave the last one without a partner, which is reported as incomplete.
    EXPECT_THAT([] { Values::DecodePublicKey("abc"); },
                ThrowsMessage<std::runtime_error>(
                    "CObjectHasher: Input hexadecimal string is incomplete or malformed"));
    // The length is even and "a0" is fine, so it is the z in the second pair that fails, with its
    // own message.
    EXPECT_THAT([] { Values::DecodePublicKey("a0fz"); },
                ThrowsMessage<std::runtime_error>(
                    "CObjectHasher: Input hexadecimal string contains unexpected characters"));

    Settings::ServerSettings stored;
    stored.mutable_private_services()->mutable_private_sendora()->set_public_key("0aFf");
    stored.mutable_private_services()->mutable_private_sendora()->set_server("cloud.example");
    const auto sendora = Loaded(stored)->GetPrivateSendoraSettings();
    EXPECT_TRUE(sendora.valid);
    EXPECT_EQ(sendora.server, "cloud.example");
    EXPECT_EQ(sendora.port, 444);
    EXPECT_EQ(sendora.publicKey, (std::vector<std::uint8_t>{0x0A, 0xFF}));
}

TEST_F(ServerConfigurationTest, SyslogEntryWithoutAnIdentifierFailsAfterTheEntriesBeforeIt)
{
    Settings::ServerSettings stored;
    auto* first = stored.mutable_syslog()->add_settings();
    first->mutable_uuid()->set_uuid("01234567-89ab-CDEF-0123-456789abcdef");
    first->set_host("logs.example");
    first->set_enabled(true);
    // This entry has no UUID, so reading it fails once the first entry has been converted.
    stored.mutable_syslog()->add_settings()->set_host("second");
    auto settings = Loaded(stored);
    EXPECT_TRUE(settings->IsSyslogEnabled());

    // Starts with three blank records. Finding exactly one afterwards shows that the list is
    // emptied first and that the entry read before the failure is kept.
    std::vector<Brix::Common::Kernel::IServerConfigurationResource::SyslogServerRecord> servers(3);
    // Caught by hand because only the start of the message is fixed.
    try
    {
        settings->GetSyslogServerSettings(servers);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_THAT(error.what(),
                    ::testing::StartsWith("GetSyslogServerSettings unable to read Syslog settings err:"));
    }
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].host, "logs.example");
    // No port was stored for this entry, so the default applies.
    EXPECT_EQ(servers[0].port, 514);
    // The bytes follow the order of the text, from the leading 01 to the closing ef, with no
    // swapping inside the groups.
    EXPECT_EQ(servers[0].id[0], 0x01);
    EXPECT_EQ(servers[0].id[15], 0xEF);
    // Refused are an empty text, 32 digits without hyphens, a form in braces, and one whose last
    // character is not a hexadecimal digit.
    for (const char* bad : {"", "0123456789abcdef0123456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef}",
                            "01234567-89ab-cdef-0123-456789abcdeg"})
        EXPECT_THROW(Values::ParseUuid(bad), std::runtime_error) << bad;
}

TEST_F(ServerConfigurationTest, SaveStoresThenCallsTheChangeFunctionOutsideTheLock)
{
    auto settings = Loaded(WithLevel(Settings::Logging::LOG_DEBUG));
    // A plain int is enough: the writer thread raises it only while the first call waits in join.
    int calls = 0;
    // The first call saves again from another thread, which calls this function a second time; the
    // count then stops it from saving further. If the lock were still held during the call, the
    // writer would block and join would never return.
    settings->SetOnChangeCallback(
        [&]
        {
            // The lock is free: another thread can take it for writing.
            if (++calls == 1)
            {
                std::thread writer(
                    [&]
                    { EXPECT_TRUE(settings->SaveServerSettings(WithLevel(Settings::Logging::LOG_ERROR))); });
                writer.join();
            }
        });

    // A failed store must change nothing: the save returns false, the function is not called, and
    // the level stays at debug, 1, instead of trace, 0.
    m_database->mapper->FailNextStore("disk full");
    EXPECT_FALSE(settings->SaveServerSettings(WithLevel(Settings::Logging::LOG_TRACE)));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(settings->GetTraceLogVerbosity(), 1);

    EXPECT_TRUE(settings->SaveServerSettings(WithLevel(Settings::Logging::LOG_INFORMATION)));
    // The change function ran once for this save and once for the save it made.
    EXPECT_EQ(calls, 2);
    // The save made inside the change function finished last, so error, 4, is in effect and not
    // the information level, 2, of the outer save.
    EXPECT_EQ(settings->GetTraceLogVerbosity(), 4);
    // The database must agree with memory, so the outer save may not write its own settings again
    // after the change function returns.
    EXPECT_EQ(m_database->mapper->GetServerSettings()->SerializeAsString(),
              WithLevel(Settings::Logging::LOG_ERROR).SerializeAsString());
}
