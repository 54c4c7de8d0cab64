/*
 * Serves the server settings kept in the database as plain records and writes changed settings
 * back. Construction only looks for the trace marker files; AttachDatabase then fetches the config
 * mapper and loads a private copy of the settings, which the getters read under a shared lock.
 * Before that load most getters answer from the protobuf defaults, while GetServerSettings and
 * SaveServerSettings throw. A save goes to the database first, then to the copy, and then to the
 * change callback. A config engine has to be set before the database is attached to receive its
 * product code.
 */
#include "kernel/resources/ServerConfigurationResourceImpl.h"

#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/interfaces/ConfigMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"
#include "kernel/interfaces/InstallConfiguration.h"

namespace Brix::Kernel
{

namespace Settings = Brix::Common::DataDefinition::Settings;
using Brix::Common::Kernel::IServerConfigurationResource;

namespace
{

constexpr int kLevelTrace = 0;
constexpr int kLevelCritical = 5;
constexpr std::int32_t kConfigMapperType = 307;
constexpr std::uint16_t kPrivateServicePort = 444;
// Shared by Loaded and SaveServerSettings, so reading and saving too early fail with the same
// text.
constexpr const char* kNotInitialized = "ServerConfigurationResource not initialized yet.";

// The result may be null, so callers test it before they log.
std::shared_ptr<spdlog::logger> Logger(Brix::Common::TraceLog::LoggerScope scope)
{
    try
    {
        return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(scope);
    }
    catch (const std::exception&)
    {
        // The resource also works where no trace log runs (tools, tests).
        return nullptr;
    }
}

// Stored passwords are kept scrambled in hexadecimal text; not set or empty
// hands out the empty text.
std::string Unscramble(const std::string& stored)
{
    if (stored.empty())
        return {};
    return Brix::Common::Library::XorScrambleBytes(stored, false);
}

// Keeps the low 16 bits of the stored number: 443 stays 443, and 70000 becomes 4464.
std::uint16_t Port(std::uint32_t stored)
{
    return static_cast<std::uint16_t>(stored & 0xFFFF);
}

// What both private services share: always valid, the fixed port, the
// server and the decoded public key.
template <class Service>
IServerConfigurationResource::PrivateServiceRecord PrivateService(const Service& service)
{
    IServerConfigurationResource::PrivateServiceRecord record;
    record.valid = true;
    record.server = service.server();
    record.port = kPrivateServicePort;
    // Decoding throws on a malformed key, so the getters of both private services can fail here;
    // an empty key gives an empty byte list.
    record.publicKey = ServerSettingsValues::DecodePublicKey(service.public_key());
    return record;
}

// UUID text has groups of 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 13, 18 and 23.
bool IsHyphenPosition(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

namespace ServerSettingsValues
{

// Takes two digits per byte, in upper or lower case: "0aFF" gives 10 and 255. Empty text gives an
// empty list, and an odd length is refused before any digit is read.
std::vector<std::uint8_t> DecodePublicKey(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::runtime_error("CObjectHasher: Input hexadecimal string is incomplete or malformed");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        // The terminating zero makes strtol stop after these two characters instead of reading on
        // into the next pair.
        const char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end = nullptr;
        const long value = std::strtol(pair, &end, 16);
        // The end pointer shows how much was read: for "1g" it stops after the first character, so
        // the pair is refused.
        if (end != pair + 2)
            throw std::runtime_error(
                "CObjectHasher: Input hexadecimal string contains unexpected characters");
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return bytes;
}

std::array<std::uint8_t, 16> ParseUuid(const std::string& text)
{
    // Only the hyphenated 36-character form: the generator alone would also
    // take braces and the form without hyphens.
    bool valid = text.size() == 36;
    // A wrong length skips the loop and the first wrong character ends it. The cast to unsigned
    // char is needed because isxdigit is undefined for negative values, which a plain char can
    // hold.
    for (std::size_t i = 0; valid && i < text.size(); ++i)
        valid =
            IsHyphenPosition(i) ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!valid)
        throw std::runtime_error("Invalid UUID text: \"" + text + "\"");
    const boost::uuids::uuid id = boost::uuids::string_generator()(text);
    std::array<std::uint8_t, 16> bytes{};
    // The bytes keep the order of the text, so an identifier that starts with "00112233" begins
    // with 0x00, 0x11, 0x22 and 0x33.
    std::copy(id.begin(), id.end(), bytes.begin());
    return bytes;
}

// Returns an accepted number unchanged. The accepted set has gaps: 8 and 11 to 14 throw just as 0
// or 16 do.
int SmtpAuthentication(int stored)
{
    switch (stored)
    {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 9:
        case 10:
        case 15:
            return stored;
        default:
            throw std::runtime_error("Unknown email sender smtp authentication type.");
    }
}

// Accepts 1 to 3 and returns the number unchanged; 0 counts as unknown and throws.
int SmtpConnectionSecurity(int stored)
{
    if (stored < 1 || stored > 3)
        throw std::runtime_error("Unknown email sender smtp connection security type.");
    return stored;
}

}  // namespace ServerSettingsValues

CServerConfigurationResourceImpl::CServerConfigurationResourceImpl(
    const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration)
{
    if (!installConfiguration)
    {
        throw std::invalid_argument("CServerConfigurationResourceImpl: no install configuration");
    }
    // The marker name is appended without a separator, so the directory has to end with one:
    // "/var/log/x/" gives "/var/log/x/traceAll". The check runs once, so a marker created later
    // has no effect on this object.
    const std::string logs = installConfiguration->GetProgramLogsDirectory();
    // Existence only, of anything at all; exists() throws on every error
    // other than "not found".
    m_traceAll = std::filesystem::exists(std::filesystem::path(logs + "traceAll")) ||
                 std::filesystem::exists(std::filesystem::path(logs + "traceAll.txt"));
}

CServerConfigurationResourceImpl::~CServerConfigurationResourceImpl() = default;

void CServerConfigurationResourceImpl::AttachDatabase(const Brix::Common::Kernel::IResourcePtr& database)
{
    if (m_mapper)
    {
        // The settings are read once; a second attach changes nothing.
        return;
    }
    // A null resource, a resource of another kind and a missing or unsuitable mapper all leave the
    // mapper null and end in the same exception below.
    auto resource = std::dynamic_pointer_cast<Brix::Common::Kernel::IDatabaseResource>(database);
    std::shared_ptr<Brix::Common::Database::IConfigMapper> mapper;
    if (resource)
        mapper = std::dynamic_pointer_cast<Brix::Common::Database::IConfigMapper>(
            resource->GetMapper(kConfigMapperType));
    if (!mapper)
    {
        throw std::runtime_error("ServerConfigurationResource AttachDatabase failed!");
    }
    m_mapper = mapper;
    // This is where the engine is used, so one that is set after this call does not get the
    // product code from here.
    if (m_configEngine)
    {
        // The private cloud services' product code joins the engine's codes.
        m_configEngine->AddGlobalProductCode(true);
    }
    // The exclusive lock keeps readers out while the settings are replaced; getters on other
    // threads wait until the load has ended.
    std::unique_lock lock(m_lock);
    m_settings.reset();
    // Copies the whole message, so later changes to the mapper's object do not reach the settings
    // held here.
    m_settings = std::make_unique<Settings::ServerSettings>(*m_mapper->GetServerSettings());
}

void CServerConfigurationResourceImpl::SetOnChangeCallback(std::function<void()> callback)
{
    // Stored without taking the lock, and SaveServerSettings also reads it outside the lock, so
    // set it before other threads can save. An empty function means no notification.
    m_onChange = std::move(callback);
}

void CServerConfigurationResourceImpl::SetConfigEngineResource(
    const std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource>& configEngine)
{
    m_configEngine = configEngine;
}

// The strict accessor: it throws where Current would answer defaults. The reference points into
// the settings, so the caller must hold the lock while using it.
const Settings::ServerSettings& CServerConfigurationResourceImpl::Loaded() const
{
    if (!m_settings)
        throw std::runtime_error(kNotInitialized);
    return *m_settings;
}

// The caller must hold the lock here too, as a save or an attach may otherwise change the settings
// behind the reference.
const Settings::ServerSettings& CServerConfigurationResourceImpl::Current() const
{
    // The kernel reads the trace level before the database is attached; such
    // early reads answer the defaults.
    return m_settings ? *m_settings : Settings::ServerSettings::default_instance();
}

int CServerConfigurationResourceImpl::GetTraceLogVerbosity() const
{
    // The marker files override the stored level. No lock is needed, because the flag is set in
    // the constructor and the settings are not touched.
    if (m_traceAll)
    {
        return kLevelTrace;
    }
    std::shared_lock lock(m_lock);
    // Stored levels count from 1 and returned ones from 0: a stored 1 becomes 0 (trace), a stored
    // 6 becomes 5 (critical), and a stored 0 or 7 throws.
    const int level = static_cast<int>(Current().logging().trace_log_verbosity()) - 1;
    if (level < kLevelTrace || level > kLevelCritical)
        throw std::runtime_error("Unknown trace log verbosity in config.");
    return level;
}

bool CServerConfigurationResourceImpl::IsTelemetryEnabled() const
{
    std::shared_lock lock(m_lock);
    // Nothing is sent before the stored settings say so.
    return m_settings && m_settings->telemetry().send_crash_report_and_telemetry();
}

IServerConfigurationResource::ProxySettings CServerConfigurationResourceImpl::GetProxySettings() const
{
    // Held until the return, because the reference below points into the shared settings. The
    // record gets its own copies and stays valid after the lock is released; the other record
    // getters work the same way.
    std::shared_lock lock(m_lock);
    const auto& proxy = Current().connectivity().proxy();
    ProxySettings record;
    record.host = proxy.host();
    record.port = Port(proxy.port());
    record.user = proxy.credentials().username();
    // The record carries the password in its unscrambled form, unlike the stored settings.
    record.password = Unscramble(proxy.credentials().password());
    record.enabled = proxy.enabled();
    record.directFallback = proxy.use_direct_connection_fallback();
    return record;
}

IServerConfigurationResource::CertificateRecord CServerConfigurationResourceImpl::GetServerCertificate() const
{
    // Logged before the lock is taken, so writing the log does not hold up a save.
    if (auto logger = Logger(Brix::Common::TraceLog::LoggerScope::ConfigEngine))
        logger->info("Loading network configuration");
    std::shared_lock lock(m_lock);
    const auto& certificate = Current().network().signingcertificate();
    CertificateRecord record;
    record.password = Unscramble(certificate.password());
    record.blob = certificate.blob();
    // Checked as a plain number, so a value outside 0 to 3 is refused instead of being passed on
    // in the record.
    const int type = static_cast<int>(certificate.certificatetype());
    if (type < 0 || type > 3)
        throw std::runtime_error("Unknown certificate type from settings.");
    record.type = type;
    return record;
}

IServerConfigurationResource::UpdateRecord CServerConfigurationResourceImpl::GetUpdateConfiguration() const
{
    std::shared_lock lock(m_lock);
    const auto& updates = Current().updates();
    UpdateRecord record;
    record.server = updates.host();
    // Translates the schema's names into the record's own numbers, regular 0 and pre-release 1. A
    // type added to the schema throws until it gets a case here.
    switch (updates.type())
    {
        case Settings::Updates::REGULAR:
            record.type = 0;
            break;
        case Settings::Updates::PRE_RELEASE:
            record.type = 1;
            break;
        default:
            throw std::runtime_error("Unknown update type in settings.");
    }
    return record;
}

IServerConfigurationResource::UpdateTriggerRecord CServerConfigurationResourceImpl::GetUpdateTrigger() const
{
    std::shared_lock lock(m_lock);
    // Only the interval comes from the settings; the second member is the constant 0.
    return {Current().updates().trigger().cron_interval(), 0};
}

IServerConfigurationResource::CleanupRecord CServerConfigurationResourceImpl::GetCleanupSettings() const
{
    std::shared_lock lock(m_lock);
    const auto& cleanup = Current().cleanup();
    CleanupRecord record;
    // The ages are narrowed to 16 bits: 30 days stay 30, while a number above 65535 would lose its
    // high bits.
    record.managementLogAge = static_cast<std::uint16_t>(cleanup.max_managment_log_age_days());
    // A constant that does not depend on the stored settings.
    record.fixedOne = 1;
    record.detectionLogAge = static_cast<std::uint16_t>(cleanup.max_detection_log_age_days());
    record.auditLogAge = static_cast<std::uint16_t>(cleanup.max_audit_log_age_days());
    record.monitoringLogAge = static_cast<std::uint16_t>(cleanup.max_monitoring_log_age_days());
    return record;
}

IServerConfigurationResource::SmtpRecord CServerConfigurationResourceImpl::GetSmtpSettings() const
{
    std::shared_lock lock(m_lock);
    const auto& smtp = Current().email_sender().smtp();
    SmtpRecord record;
    // This check and the one for connection security run whether or not the sender is enabled, so
    // an unknown number throws even for a disabled one.
    record.authentication = ServerSettingsValues::SmtpAuthentication(static_cast<int>(smtp.authentication()));
    record.host = smtp.host();
    record.port = Port(smtp.port());
    record.connectionSecurity =
        ServerSettingsValues::SmtpConnectionSecurity(static_cast<int>(smtp.connection_security()));
    record.user = smtp.credentials().username();
    record.password = Unscramble(smtp.credentials().password());
    record.senderAddress = smtp.sender_address();
    record.enabled = smtp.enabled();
    return record;
}

std::uint16_t CServerConfigurationResourceImpl::GetConsolePort() const
{
    std::shared_lock lock(m_lock);
    return Port(Current().network().console_port());
}

std::uint16_t CServerConfigurationResourceImpl::GetAgentPort() const
{
    std::shared_lock lock(m_lock);
    // The agent port is stored in the field named plainly "port"; the console has a field of its
    // own.
    return Port(Current().network().port());
}

Settings::PublicApi CServerConfigurationResourceImpl::GetPublicApiSettings() const
{
    std::shared_lock lock(m_lock);
    return Current().public_api();
}

// Has three answers: no value before the settings are loaded, then true or false. Going through
// Current would make "not loaded yet" look like the default.
std::optional<bool> CServerConfigurationResourceImpl::IsRestApiEnabled() const
{
    std::shared_lock lock(m_lock);
    if (!m_settings)
        return std::nullopt;
    return m_settings->public_api().rest().enabled();
}

IServerConfigurationResource::PrivateServiceRecord
CServerConfigurationResourceImpl::GetPrivateSendoraSettings() const
{
    std::shared_lock lock(m_lock);
    return PrivateService(Current().private_services().private_sendora());
}

IServerConfigurationResource::PrivateServiceRecord
CServerConfigurationResourceImpl::GetPrivateTessmoorSettings() const
{
    std::shared_lock lock(m_lock);
    const auto& service = Current().private_services().private_tessmoor();
    PrivateServiceRecord record = PrivateService(service);
    // An unknown protocol is reported as 2 instead of throwing, unlike the update type and the
    // customization type.
    switch (service.protocol())
    {
        case Settings::PrivateServices::HTTPS:
            record.protocol = 0;
            break;
        case Settings::PrivateServices::HTTP:
            record.protocol = 1;
            break;
        default:
            record.protocol = 2;
            break;
    }
    return record;
}

std::string CServerConfigurationResourceImpl::GetRepositoryServer() const
{
    std::shared_lock lock(m_lock);
    return Current().repository().host();
}

const std::string& CServerConfigurationResourceImpl::GetEmptyText() const
{
    // A static object, so the returned reference stays valid after the call and no lock is
    // involved.
    static const std::string empty;
    return empty;
}

bool CServerConfigurationResourceImpl::IsSyslogEnabled() const
{
    std::shared_lock lock(m_lock);
    // One enabled server is enough; an empty list gives false.
    for (const auto& entry : Current().syslog().settings())
    {
        if (entry.enabled())
            return true;
    }
    return false;
}

void CServerConfigurationResourceImpl::GetSyslogServerSettings(std::vector<SyslogServerRecord>& servers) const
{
    // Replaces what the caller passed in. If a later entry fails, the entries read before it stay
    // in the list when the exception leaves.
    servers.clear();
    std::shared_lock lock(m_lock);
    try
    {
        for (const auto& entry : Current().syslog().settings())
        {
            SyslogServerRecord record;
            // Throws on malformed text, so one bad identifier ends the whole read; the handler
            // below adds the context to the message.
            record.id = ServerSettingsValues::ParseUuid(entry.uuid().uuid());
            record.enabled = entry.enabled();
            record.transport = static_cast<int>(entry.transport());
            record.host = entry.host();
            record.port = Port(entry.port());
            record.keepAlive = entry.keep_alive();
            record.validateCertificate = entry.validate_certificate();
            record.certificate = entry.certificate();
            record.version = static_cast<int>(entry.version());
            record.octetCountedFraming = entry.octet_counted_framing();
            record.format = static_cast<int>(entry.format());
            for (const int event : entry.events_list())
                record.events.push_back(event);
            servers.push_back(std::move(record));
        }
    }
    catch (const std::exception& error)
    {
        const std::string text =
            std::string("GetSyslogServerSettings unable to read Syslog settings err:") + error.what();
        // The text is passed as an argument and not as the format string, so braces inside the
        // error message are not taken for placeholders.
        if (auto logger = Logger(Brix::Common::TraceLog::LoggerScope::Common))
            logger->error("{}", text);
        // Thrown with or without a logger, and as std::runtime_error whatever standard exception
        // was caught.
        throw std::runtime_error(text);
    }
}

bool CServerConfigurationResourceImpl::IsSha2Forced() const
{
    std::shared_lock lock(m_lock);
    return Current().network().force_sha2();
}

bool CServerConfigurationResourceImpl::IsAutomaticPairingEnabled() const
{
    std::shared_lock lock(m_lock);
    return Current().static_groups().automatic_pairing_enabled();
}

IServerConfigurationResource::UiCustomizationRecord CServerConfigurationResourceImpl::GetUiCustomization()
    const
{
    std::shared_lock lock(m_lock);
    const auto& ui = Current().customization().ui();
    UiCustomizationRecord record;
    // The record uses its own numbers: 0 for none, 1 for co-branding and 2 for white labeling.
    switch (ui.type())
    {
        case Settings::Customization::CO_BRANDING:
            record.logoType = 1;
            break;
        case Settings::Customization::WHITE_LABELING:
            record.logoType = 2;
            break;
        case Settings::Customization::NONE:
            record.logoType = 0;
            break;
        default:
            throw std::runtime_error("Unknown customization UI type.");
    }
    record.darkLogo = ui.company_logo_dark();
    record.lightLogo = ui.company_logo_light();
    return record;
}

IServerConfigurationResource::ReportCustomizationRecord
CServerConfigurationResourceImpl::GetReportCustomization() const
{
    std::shared_lock lock(m_lock);
    const auto& reports = Current().customization().reports();
    return {reports.enabled(), reports.footer_text()};
}

IServerConfigurationResource::ActiveDirectoryRecord
CServerConfigurationResourceImpl::GetActiveDirectorySettings() const
{
    std::shared_lock lock(m_lock);
    const auto& directory = Current().active_directory();
    ActiveDirectoryRecord record;
    record.enabled = directory.enabled();
    record.host = directory.host();
    record.user = directory.credentials().username();
    record.password = Unscramble(directory.credentials().password());
    record.rootContainer = directory.root_container();
    return record;
}

void CServerConfigurationResourceImpl::GetWakeUpMulticastAddresses(std::vector<std::string>& addresses) const
{
    std::shared_lock lock(m_lock);
    const auto& list = Current().network().multicast_addresses().addresses();
    // Addresses are appended and existing entries stay, unlike in GetSyslogServerSettings. The
    // reserve therefore counts the old entries too: 2 present and 3 stored ask for room for 5.
    addresses.reserve(addresses.size() + static_cast<std::size_t>(list.size()));
    for (const auto& address : list)
        addresses.push_back(address.ip());
}

void CServerConfigurationResourceImpl::ClearList(std::vector<std::string>& list) const
{
    // Works on the caller's list alone, so it takes no lock.
    list.clear();
}

std::string CServerConfigurationResourceImpl::GetQuarantineUploadPath() const
{
    std::shared_lock lock(m_lock);
    return Current().quarantine().upload_path();
}

Settings::ServerSettings CServerConfigurationResourceImpl::GetServerSettings() const
{
    std::shared_lock lock(m_lock);
    // Copies all settings while the lock is held. Throwing before the load keeps a caller from
    // taking defaults for stored settings, changing them and saving them back.
    return Loaded();
}

bool CServerConfigurationResourceImpl::SaveServerSettings(const Settings::ServerSettings& settings)
{
    {
        // Held across both the database write and the update of the copy, so two saves cannot
        // interleave and leave the copy different from the database.
        std::unique_lock lock(m_lock);
        // Stands outside the try block, so saving before the load throws, while a failed write
        // returns false.
        if (!m_settings)
            throw std::runtime_error(kNotInitialized);
        try
        {
            // The database comes first: if it refuses, the copy in memory keeps the old settings
            // and readers see no change.
            m_mapper->SetServerSettings(settings);
            m_settings->CopyFrom(settings);
        }
        catch (const std::exception& error)
        {
            if (auto logger = Logger(Brix::Common::TraceLog::LoggerScope::Common))
                logger->error("ServerConfigurationResource unable to save server settings into DB. err:{}",
                              error.what());
            // Returns before the callback, so listeners hear only about settings that were stored.
            return false;
        }
    }
    // The block above has ended and released the lock. The callback can therefore call the
    // getters, which would block on the exclusive lock if it were still held. An exception from
    // the callback reaches the caller although the settings are already saved.
    if (m_onChange)
        m_onChange();
    return true;
}

}  // namespace Brix::Kernel
