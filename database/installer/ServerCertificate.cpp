/*
 * Gives the server a certificate signed by an authority created for it, unless the stored settings
 * already hold one. The authority is made first because its PKCS#12 data and password sign the
 * server certificate. The authority goes to files below the program data directory, while the
 * server certificate goes into the settings. The settings are saved last, so a failure before that
 * leaves the database without a certificate and the next run starts again.
 */
#include "database/installer/ServerCertificate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/host_name.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/mappers/ConfigMapper.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/odbc/OtlConnect.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "pki/certauthority/CertificationAuthorityManager.h"

namespace Brix::Database::Installer
{

namespace
{

namespace CA = Brix::Common::Library::CertificationAuthority;

std::string RandomPassword()
{
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    // The bounds are inclusive and sizeof counts the closing zero: 62 characters give a size of
    // 63, so the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string password;
    for (int i = 0; i < 32; ++i)
        password += kAlphabet[pick(device)];
    return password;
}

// Written with mode 0600 from the start, so the secret is never readable by
// others, also not for a moment.
void WritePrivateFile(const std::filesystem::path& path, const std::string& bytes)
{
    // O_EXCL below refuses an existing file, so an old one has to go first. Creating the file anew
    // matters, because open applies the mode only to a file it creates.
    std::filesystem::remove(path);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (file < 0)
        throw std::runtime_error("Cannot create " + path.string());
    // A short write counts as a failure too. The result is kept so that the descriptor is closed
    // before the exception leaves.
    const bool written = ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(file);
    if (!written)
        throw std::runtime_error("Cannot write " + path.string());
}

// Copies by range, so zero bytes inside binary data are kept.
std::string Text(const CA::ByteVector& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

bool EnsureServerCertificate(otl_connect& connection, Brix::Database::Common::DAL::OdbcOtl::DatabaseType type,
                             const std::string& programDataDirectory)
{
    namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
    namespace Settings = Brix::Common::DataDefinition::Settings;
    const std::string stored =
        Brix::Database::Common::DAL::OdbcOtl::ReadKeyValue(connection, type, Server::CConfigMapper::kKey);
    Settings::ServerSettings settings;
    // Stops here instead of going on with defaults, because saving below would replace everything
    // stored. An empty value parses as settings without a certificate and leads to a new one.
    if (!settings.ParseFromString(stored))
        throw std::runtime_error("The stored server settings cannot be read.");
    if (!settings.network().signingcertificate().blob().empty())
        return false;

    const auto now = boost::posix_time::second_clock::universal_time();
    // Starts a day in the past, so a machine whose clock runs behind does not find the certificate
    // not yet valid.
    const auto notBefore = now - boost::posix_time::hours(24);
    const auto notAfter = now + boost::gregorian::years(10);
    const std::string host = boost::asio::ip::host_name();
    auto manager = CA::CreateCertificationAuthorityManager();

    const std::string authorityPassword = RandomPassword();
    std::string authoritySubject;
    CA::ByteVector authorityPkcs12, authorityDer;
    manager->CreateCertificationAuthority("Server Certification Authority " + host, "", "", "", "", "",
                                          notBefore, notAfter, authorityPassword, true, authoritySubject,
                                          authorityPkcs12, authorityDer);

    // A separate password, so the one kept in the settings does not open the authority's file.
    const std::string serverPassword = RandomPassword();
    std::string subject, issuer, serial;
    CA::ByteVector issuerDer, serialBytes, serverPkcs12;
    manager->CreatePeerCertificate(authorityPassword, authorityPkcs12, {host, "127.0.0.1"}, host, "", "", "",
                                   "", "", notBefore, notAfter, serverPassword, true, true, true, subject,
                                   issuer, serial, issuerDer, serialBytes, serverPkcs12);

    // The files are written before the settings change. If one fails, no certificate is stored,
    // and the next run creates a new authority and replaces the files.
    const std::filesystem::path directory = std::filesystem::path(programDataDirectory) / "Certificates";
    std::filesystem::create_directories(directory);
    WritePrivateFile(directory / "ServerAuthority.p12", Text(authorityPkcs12));
    WritePrivateFile(directory / "ServerAuthority.pass", authorityPassword);

    auto* certificate = settings.mutable_network()->mutable_signingcertificate();
    certificate->set_certificatetype(Brix::Common::DataDefinition::Common::SSLCertificate::PFX);
    // The binary data is stored as Base64 text and the password in scrambled form, so a reader of
    // the settings has to reverse both.
    certificate->set_blob(Brix::Common::Library::EncodeBase64(Text(serverPkcs12)));
    certificate->set_password(Brix::Common::Library::XorScrambleString(serverPassword, false));
    // Writes the whole parsed message back, so the other settings stay as they were.
    Brix::Database::Common::DAL::OdbcOtl::UpsertKeyValue(connection, type, Server::CConfigMapper::kKey,
                                                         settings.SerializeAsString());
    connection.commit();
    return true;
}

}  // namespace Brix::Database::Installer
