/*
 * Turns the extension value into an array of heap-allocated points, each holding the names found
 * under its nested 0xA0 elements. Construction decodes at once: the outer SEQUENCE is walked in
 * order, each child goes to DistributionPoint::Decode, and the first failure ends the walk. The
 * array owns its points, and the destructor deletes them.
 */
#include "pki/certificates/CRLDistributionPointsExtension.h"

#include <new>

namespace Brix::Pki
{

bool DistributionPoint::Decode(ASN1& element) noexcept
{
    bool result = false;
    const int64_t count = element.GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        ASN1* point = element.GetChild(i);
        if (point->GetTag() != 0xA0)
            continue;
        const int64_t inner = point->GetChildCount();
        for (int64_t j = 0; j < inner; ++j)
        {
            ASN1* fullName = point->GetChild(j);
            if (fullName->GetTag() == 0xA0)
                result = DecodeGeneralNames(m_names, *fullName);
        }
    }
    return result;
}

CRLDistributionPointsExtension::CRLDistributionPointsExtension(const X509Extension& other) noexcept
    : X509Extension(other)
{
    CRLDistributionPointsExtension::DecodeValue();
}

CRLDistributionPointsExtension::~CRLDistributionPointsExtension()
{
    for (int64_t i = 0; i < m_points.GetSize(); ++i)
        delete m_points[i];
}

bool CRLDistributionPointsExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> value = ASN1::Create(m_value, true);
    if (!value || value->GetTag() != 0x30)
        return false;
    const int64_t count = value->GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        const int64_t slot = m_points.GetSize();
        if (!m_points.SetSize(slot + 1))
            return false;
        // The slot stays null until its point has decoded, so after a failure the destructor
        // deletes a null pointer, which does nothing, and GetAt returns null.
        m_points[slot] = nullptr;
        auto* point = new (std::nothrow) DistributionPoint();
        if (!point)
            return false;
        if (!point->Decode(*value->GetChild(i)))
        {
            delete point;
            return false;
        }
        m_points[slot] = point;
    }
    return true;
}

}  // namespace Brix::Pki
