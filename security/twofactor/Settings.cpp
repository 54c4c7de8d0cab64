/*
 * Takes over the credentials and the storage pointer and refuses to exist without them. Storage()
 * dereferences the pointer unchecked and relies on that; the storage is not owned and must outlive
 * the settings.
 */
#include "security/twofactor/Settings.h"

#include <stdexcept>

#include "security/twofactor/Exceptions.h"

namespace zelkorsdk
{
Settings::Settings(IUserStorage* storage, std::string apiKey, std::string sharedSecret)
    : m_apiKey(std::move(apiKey)),
      m_sharedSecret(std::move(sharedSecret)),
      m_smsInstallMessage(std::string("Download the Varn Zelkor app by opening this link: ") +
                          kInstallUrlPlaceholder),
      m_storage(storage)
{
    // The checks use the members because the string parameters have been moved from by now. A
    // missing storage is reported ahead of missing credentials.
    if (!m_storage)
        throw std::invalid_argument("User storage must be intialized.");
    if (m_apiKey.empty() || m_sharedSecret.empty())
        throw exceptions::zelkorsdk_exception_invalid_api_credentials();
}
}  // namespace zelkorsdk
