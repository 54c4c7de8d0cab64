#pragma once
// The basic constraints (2.5.29.19), key usage (2.5.29.15) and extended key
// usage (2.5.29.37) extensions that the chain checks read. Their users decode
// them with an explicit DecodeValue call.

#include "pki/certificates/X509Extension.h"

#include <cstdint>

namespace Brix::Pki
{

class BasicConstraintsExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.19";
    explicit BasicConstraintsExtension(const X509Extension& other) noexcept : X509Extension(other) {}
    /// SEQUENCE { cA BOOLEAN OPTIONAL, pathLen INTEGER OPTIONAL }, nothing after.
    bool DecodeValue() noexcept override;
    bool IsCA() const noexcept { return m_ca; }
    /// -1 when absent.
    int32_t GetPathLength() const noexcept { return m_pathLength; }

private:
    bool m_ca = false;
    int32_t m_pathLength = -1;
};

class KeyUsageExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.15";
    /// Copies the entry and names it 2.5.29.15.
    explicit KeyUsageExtension(const X509Extension& other) noexcept;
    bool DecodeValue() noexcept override;
    /// First BIT STRING octet in the high byte (0x8000 digitalSignature ...),
    /// second in the low byte (0x0080 decipherOnly).
    uint16_t GetUsage() const noexcept { return m_usage; }

private:
    uint16_t m_usage = 0;
};

/// A usage request of HasUsages: mode 0 all listed usages, mode 1 any.
struct ExtendedKeyUsageRequest
{
    int32_t Mode;
    uint32_t Count;
    const uint32_t* Bits;
};

class ExtendedKeyUsageExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.37";
    /// Bit index of 1.3.6.1.5.5.7.3.(n+1) is n; anyExtendedKeyUsage is bit 9.
    static constexpr uint32_t kServerAuth = 0;
    static constexpr uint32_t kClientAuth = 1;
    static constexpr uint32_t kCodeSigning = 2;
    static constexpr uint32_t kTimeStamping = 7;
    static constexpr uint32_t kAnyUsage = 9;

    ExtendedKeyUsageExtension() noexcept = default;
    explicit ExtendedKeyUsageExtension(const X509Extension& other) noexcept : X509Extension(other) {}
    bool DecodeValue() noexcept override;
    uint32_t GetUsages() const noexcept { return m_usages; }
    /// The bit or anyExtendedKeyUsage is present.
    bool HasUsage(uint32_t bit) const noexcept;
    bool HasUsages(const ExtendedKeyUsageRequest* request) const noexcept;

private:
    uint32_t m_usages = 0;
};

}  // namespace Brix::Pki
