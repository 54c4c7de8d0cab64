/*
 * Creates a uniquely named private directory for a credential cache and removes it, with whatever
 * the Kerberos tools left inside, when the object ends.
 */
#include "modules/platform/directory/PrivateCredentialCache.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

CPrivateCredentialCache::CPrivateCredentialCache()
{
    const std::string pattern = std::filesystem::temp_directory_path().string() + "/brix-krb5-XXXXXX";
    // mkdtemp writes the final name into its argument, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp creates the directory with mode 0700.
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), "CPrivateCredentialCache: mkdtemp");
    m_directory = name.data();
}

CPrivateCredentialCache::~CPrivateCredentialCache()
{
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
