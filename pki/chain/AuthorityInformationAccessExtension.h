#pragma once
// The authority information access extension: the last caIssuers and OCSP
// locations it names.
#include "pki/certificates/GeneralName.h"
#include "pki/certificates/X509Extension.h"

namespace Brix::Pki
{

class AuthorityInformationAccessExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "1.3.6.1.5.5.7.1.1";

    explicit AuthorityInformationAccessExtension(const X509Extension& other) noexcept : X509Extension(other)
    {
    }
    bool DecodeValue() noexcept override;

    const GeneralName& GetCaIssuers() const noexcept { return m_caIssuers; }
    const GeneralName& GetOcsp() const noexcept { return m_ocsp; }

private:
    GeneralName m_caIssuers;
    GeneralName m_ocsp;
};

}  // namespace Brix::Pki
