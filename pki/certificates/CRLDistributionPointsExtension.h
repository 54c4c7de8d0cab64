#pragma once
// The CRL distribution points extension (2.5.29.31): the full names of each
// distribution point.

#include "pki/certificates/GeneralName.h"
#include "pki/certificates/X509Extension.h"

namespace Brix::Pki
{

class DistributionPoint
{
public:
    DistributionPoint() noexcept = default;
    DistributionPoint(const DistributionPoint&) = delete;
    DistributionPoint& operator=(const DistributionPoint&) = delete;
    ~DistributionPoint() { DestroyGeneralNames(m_names); }

    /// Reads the fullName names of distributionPoint [0]; false when there is
    /// no fullName or the last one does not decode.
    bool Decode(ASN1& element) noexcept;
    const GeneralNameArray& GetNames() const noexcept { return m_names; }

private:
    GeneralNameArray m_names;
};

class CRLDistributionPointsExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.31";
    /// Decodes the value whatever the identifier; a failed decode keeps the
    /// points read before it.
    explicit CRLDistributionPointsExtension(const X509Extension& other) noexcept;
    CRLDistributionPointsExtension(const CRLDistributionPointsExtension&) = delete;
    ~CRLDistributionPointsExtension() override;

    bool DecodeValue() noexcept override;
    int64_t GetCount() const noexcept { return m_points.GetSize(); }
    /// The point at `index`; null for a slot whose point did not decode.
    const DistributionPoint* GetAt(int64_t index) const noexcept { return m_points[index]; }

private:
    CArrayNoThrow<DistributionPoint*, DistributionPoint* const&> m_points;
};

}  // namespace Brix::Pki
