/*
 * Moves a certification authority from a PKCS#12 file into the database, together with the server
 * certificate from the settings. The authority file is read and opened with its pass phrase, and
 * its certificate is compared with those already stored. A new authority is written first, because
 * the server certificate's record needs the UUID which that write yields. The file is removed
 * last, so its presence marks work still to be done.
 */
#include "security/InstalledAuthority.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "DataDefinition/Common/product_protobuf.pb.h"
#include "automation/scheduler/TimeConversion.h"
#include "database/security/CertStoreReadMapper.h"
#include "database/security/SecurityManagementMapper.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "pki/usermanager/CertificatedUserManager.h"

namespace Brix::Security::Server
{

namespace
{

namespace CA = Brix::Common::Library::CertificationAuthority;

// Binary mode keeps the PKCS#12 bytes unchanged. The pass phrase is read this way too, so every
// byte of its file counts, a trailing line break included.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> Bytes(const Brix::Pki::ByteArray& array)
{
    return std::vector<std::uint8_t>(array.Data(), array.Data() + array.Length());
}

/// What a PKCS#12 file tells of its certificate.
struct Pkcs12Certificate
{
    std::string der, subject, issuer, serial, alternativeNames;
    CA::PointInTime notBefore, notAfter;
};

// The manager fills the fields through output parameters; the chain and the SHA-1 flag are
// required by the call but dropped here.
Pkcs12Certificate ReadPkcs12(CA::CCertificationAuthorityManager& manager, const std::string& pkcs12,
                             const std::string& password)
{
    Pkcs12Certificate certificate;
    std::vector<CA::ByteString> chain;
    bool sha1 = false;
    manager.GetPkcs12CertificateInfo(pkcs12, password, certificate.der, certificate.subject,
                                     certificate.issuer, certificate.serial, certificate.alternativeNames,
                                     certificate.notBefore, certificate.notAfter, chain, sha1);
    return certificate;
}

// Compares the complete DER encoding, so another certificate with the same subject is not taken
// for the stored one. The certificates are loaded anew on each call.
bool IsStored(Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper& stored,
              const std::string& der)
{
    std::vector<std::vector<std::uint8_t>> certificates;
    stored.GetCertificates(certificates);
    const auto bytes = Bytes(der);
    return std::find(certificates.begin(), certificates.end(), bytes) != certificates.end();
}

void StoreServerCertificate(Brix::Common::Database::ISecurityManagementMapper& mapper,
                            CA::CCertificationAuthorityManager& manager, const ServerCertificateBlob& server,
                            const std::string& authorityUuid, const std::string& actingUser)
{
    using Brix::Scheduler::PtimeToUtcTime;
    const std::string pkcs12 = Brix::Common::Library::DecodeBase64(server.base64);
    const Pkcs12Certificate certificate = ReadPkcs12(manager, pkcs12, server.password);
    const auto der = Bytes(certificate.der);
    // The PKCS#12 reader gives issuer and serial number as text; the record also wants their
    // binary forms, which come from parsing the DER certificate.
    const auto parsed =
        Brix::Common::Library::CertificateUserManager::CCertificatedUserManager::ParseCertificate(der.data(),
                                                                                                  der.size());
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
    // `authorityUuid` links the record to its authority, and the PKCS#12 bytes are stored as
    // decoded, still under the password from the settings.
    mapper.CreatePeerCertificateAndPrivateKey(
        nullptr, actingUser, "Server certificate made at installation", certificate.subject,
        certificate.issuer, authorityUuid, certificate.serial, PtimeToUtcTime(certificate.notBefore),
        PtimeToUtcTime(certificate.notAfter), Brix::Common::DataDefinition::Common::Product::SERVER,
        certificate.alternativeNames, Bytes(parsed->GetIssuer().GetEncoded()),
        Bytes(parsed->GetSerialNumber()), Bytes(pkcs12), identification);
}

}  // namespace

InstalledAuthorityFiles::InstalledAuthorityFiles(const std::filesystem::path& programData)
    : pkcs12(programData / "Certificates" / "ServerAuthority.p12"),
      passPhrase(programData / "Certificates" / "ServerAuthority.pass")
{
}

bool StoreInstalledAuthorityFiles(Brix::Common::Database::ISecurityManagementMapper& mapper,
                                  Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper& stored,
                                  CA::CCertificationAuthorityManager& manager,
                                  const InstalledAuthorityFiles& files, const ServerCertificateBlob& server,
                                  const std::string& actingUser, spdlog::logger& logger)
{
    using Brix::Scheduler::PtimeToUtcTime;
    // Without the file there is nothing to take in, the normal case once an earlier start has
    // removed it.
    if (!std::filesystem::exists(files.pkcs12))
        return false;
    const std::string pkcs12 = ReadFile(files.pkcs12);
    const Pkcs12Certificate authority = ReadPkcs12(manager, pkcs12, ReadFile(files.passPhrase));
    if (IsStored(stored, authority.der))
    {
        logger.info("Installed certification authority with subject {} is stored already", authority.subject);
    }
    else
    {
        logger.info("Storing into database installed certification authority with subject {}",
                    authority.subject);
        Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
        // `identification` receives the identity of the new authority record, whose UUID the
        // server certificate needs below.
        mapper.StoreCertificationAuthority(
            nullptr, actingUser, "Server certification authority made at installation", authority.subject,
            PtimeToUtcTime(authority.notBefore), PtimeToUtcTime(authority.notAfter), Bytes(pkcs12),
            Bytes(authority.der), identification);
        // With no server certificate in the settings, the authority is stored alone.
        if (!server.base64.empty())
            StoreServerCertificate(mapper, manager, server, identification.uuid().uuid(), actingUser);
    }
    // Reached after storing and also when the authority was found stored. An exception above
    // leaves the file in place, so the next start tries again; removing it earlier would lose the
    // authority on a failed write.
    std::filesystem::remove(files.pkcs12);
    return true;
}

}  // namespace Brix::Security::Server
