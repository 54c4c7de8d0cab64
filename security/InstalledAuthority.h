#pragma once
// The certification authority that the installer made for the server's own
// certificate, taken into the security store at the first start: it becomes
// an authority record and the server certificate a peer certificate record
// of product SERVER signed by it, so the certificate store trusts both. The
// authority's PKCS#12 file is removed once stored; its pass phrase stays in
// its owner-only file beside it and is never logged.

#include <filesystem>
#include <memory>
#include <string>

namespace spdlog
{
class logger;
}

namespace Brix::Common::Database
{
class ISecurityManagementMapper;
}

namespace Brix::Common::Library::CertificateUserManager
{
class ICertStoreReadMapper;
}

namespace Brix::Common::Library::CertificationAuthority
{
class CCertificationAuthorityManager;
}

namespace Brix::Security::Server
{

/// The installer's files under the program data directory.
struct InstalledAuthorityFiles
{
    explicit InstalledAuthorityFiles(const std::filesystem::path& programData);
    std::filesystem::path pkcs12;
    std::filesystem::path passPhrase;
};

/// The server's certificate as the settings hold it.
struct ServerCertificateBlob
{
    /// Base64 of the PKCS#12 file.
    std::string base64;
    std::string password;
};

/// Stores the installer's authority and the server certificate when the
/// authority's PKCS#12 file is there, then removes that file; answers whether
/// the file was found. An authority already stored (a start that ended
/// between storing and removing) is not stored twice. Acts as `actingUser`.
bool StoreInstalledAuthorityFiles(
    Brix::Common::Database::ISecurityManagementMapper& mapper,
    Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper& stored,
    Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager& manager,
    const InstalledAuthorityFiles& files, const ServerCertificateBlob& server, const std::string& actingUser,
    spdlog::logger& logger);

}  // namespace Brix::Security::Server
