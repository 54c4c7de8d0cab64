/*
 * Puts a signing certificate into the server settings of a test database, either one the caller
 * passes in or a default made on first need. The settings are one serialized protobuf message
 * under a single key, so a change reads the message, alters the certificate fields and writes the
 * whole message back. The default comes from a throwaway authority and is kept for the life of the
 * process.
 */
#include "security/testing/ServerCertificateSetting.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/mappers/ConfigMapper.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/odbc/OtlConnect.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "pki/certauthority/CertificationAuthorityManager.h"

namespace Brix::Testing
{

namespace
{

namespace OdbcOtl = Brix::Database::Common::DAL::OdbcOtl;
namespace CA = Brix::Common::Library::CertificationAuthority;

constexpr const char* kPassword = "test server pass phrase";

Brix::Common::DataDefinition::Settings::ServerSettings ReadSettings(otl_connect& connection)
{
    Brix::Common::DataDefinition::Settings::ServerSettings settings;
    settings.ParseFromString(OdbcOtl::ReadKeyValue(connection, OdbcOtl::DatabaseType::MySQL,
                                                   OdbcOtl::Server::CConfigMapper::kKey));
    return settings;
}

// Key generation is slow: one certificate serves every kernel of the program.
const std::string& DefaultServerCertificate()
{
    // A function-local static runs the lambda once, on the first call, even when several threads
    // arrive together; later calls return the same bytes.
    static const std::string pkcs12 = []
    {
        const auto now = boost::posix_time::second_clock::universal_time();
        // Validity starts a day back, so a peer whose clock runs slightly behind does not see a
        // certificate that is not valid yet.
        const auto from = now - boost::posix_time::hours(24);
        const auto to = now + boost::posix_time::hours(24 * 365 * 10);
        auto manager = CA::CreateCertificationAuthorityManager();
        std::string subject, issuer, serial;
        CA::ByteVector authority, authorityDer, issuerDer, serialBytes, server;
        manager->CreateCertificationAuthority("Test Server Authority", "", "", "", "", "", from, to,
                                              "authority pass phrase", true, subject, authority,
                                              authorityDer);
        // Takes the authority blob made just above, so the pass phrase must be the one given
        // there. The subject is overwritten here; only the server blob is kept.
        manager->CreatePeerCertificate("authority pass phrase", authority, {"localhost", "127.0.0.1"},
                                       "test server", "", "", "", "", "", from, to, kPassword, true, true,
                                       true, subject, issuer, serial, issuerDer, serialBytes, server);
        return std::string(server.begin(), server.end());
    }();
    return pkcs12;
}

}  // namespace

void WriteServerCertificate(otl_connect& connection, const std::string& pkcs12, const std::string& password)
{
    // Starting from the stored message keeps every other setting as it was.
    auto settings = ReadSettings(connection);
    auto* certificate = settings.mutable_network()->mutable_signingcertificate();
    certificate->set_certificatetype(Brix::Common::DataDefinition::Common::SSLCertificate::PFX);
    certificate->set_blob(Brix::Common::Library::EncodeBase64(pkcs12));
    certificate->set_password(Brix::Common::Library::XorScrambleString(password, false));
    OdbcOtl::UpsertKeyValue(connection, OdbcOtl::DatabaseType::MySQL, OdbcOtl::Server::CConfigMapper::kKey,
                            settings.SerializeAsString());
    connection.commit();
}

void EnsureServerCertificate(otl_connect& connection)
{
    // Only an empty blob counts as missing. The default is built inside this branch, so a database
    // that has a certificate costs no key generation.
    if (ReadSettings(connection).network().signingcertificate().blob().empty())
        WriteServerCertificate(connection, DefaultServerCertificate(), kPassword);
}

}  // namespace Brix::Testing
