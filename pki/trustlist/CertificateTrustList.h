#pragma once
// A decoded certificate trust list: the identifiers (hashes) of the trusted
// subjects and the hash algorithm that made them.
#include "pki/crypto/ArrayNoThrow.h"
#include "pki/crypto/Asn1.h"
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"

#include <cstdint>

namespace Brix::Pki
{

class CertificateTrustList
{
public:
    /// The subject algorithm whose identifiers no hash here makes.
    static constexpr const char* kUnhashedSubjectAlgorithm = "1.3.6.1.4.1.311.10.11.15";

    /// `content` is the encapsulated content element ([0]).
    static CountedPtr<CertificateTrustList> Create(const ByteArray& content) noexcept;

    const CArrayNoThrow<ByteArray, const ByteArray&>& GetSubjects() const noexcept { return m_subjects; }
    int32_t GetSubjectHash() const noexcept { return m_subjectHash; }

private:
    bool Decode(ASN1& list) noexcept;

    CArrayNoThrow<ByteArray, const ByteArray&> m_subjects;
    int32_t m_subjectHash = 0;
};

}  // namespace Brix::Pki
