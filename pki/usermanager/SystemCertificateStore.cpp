/*
 * Picks the trust directories that exist on the machine and builds one store over them, using the
 * same list for certificates and for CRLs.
 */
#include "pki/usermanager/SystemCertificateStore.h"

#include "pki/stores/LinCertStoreImpl.h"

#include <openssl/x509.h>

#include <filesystem>

namespace Brix::Common::Library::CertificateUserManager
{

namespace
{

constexpr int32_t kWatchInterval = 5000;

bool IsDirectory(const std::string& path)
{
    // Both checks follow symbolic links, so a link to a directory counts.
    return std::filesystem::exists(path) && std::filesystem::is_directory(path);
}

}  // namespace

std::vector<std::string> SystemCertificateDirectories()
{
    std::vector<std::string> directories;
    for (const char* path : {"/etc/ssl/certs/", "/etc/ssl/crl/"})
        if (IsDirectory(path))
            directories.emplace_back(path);
    // Not compared with the two paths above, so the same directory can be listed twice.
    const char* library = X509_get_default_cert_dir();
    if (library && IsDirectory(library))
        directories.emplace_back(library);
    return directories;
}

std::shared_ptr<Pki::CertStoreInterface> OpenSystemCertificateStore(
    const std::vector<std::string>& directories)
{
    std::vector<const char*> paths;
    // Borrows the strings' buffers: the pointers hold only while `directories` is unchanged.
    for (const std::string& directory : directories)
        paths.push_back(directory.c_str());
    const auto count = static_cast<int32_t>(paths.size());
    return std::make_shared<Pki::LinCertStoreImpl>(paths.data(), count, paths.data(), count, kWatchInterval,
                                                   1);
}

std::shared_ptr<Pki::CertStoreInterface> OpenSystemCertificateStore()
{
    return OpenSystemCertificateStore(SystemCertificateDirectories());
}

}  // namespace Brix::Common::Library::CertificateUserManager
