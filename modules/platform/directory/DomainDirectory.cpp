// The domain directory of a login, read through the Active Directory
// enumerator with the login's Kerberos ticket.
#include <stdexcept>

#include "modules/platform/directory/DomainLogin.h"

namespace Brix::Common::Library::DomainLogin::Unix
{

std::unique_ptr<IDomainDirectory> OpenActiveDirectory(const std::string& kdc, const std::string&)
{
    throw std::runtime_error("The directory of KDC '" + kdc +
                             "' cannot be read: no Active Directory enumerator");
}

}  // namespace Brix::Common::Library::DomainLogin::Unix
