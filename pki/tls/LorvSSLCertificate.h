/*
 * Carries a certificate, its private key, their format numbers and a password to the code that
 * builds a provider credential from them.
 */
#pragma once

#include <cstdint>
#include <string>

namespace Products::Common::Brix::SSLStream
{

/// A client certificate with its key, as the TLS streams present it;
/// immutable and shared.
class ILorvSSLCertificate
{
public:
    virtual ~ILorvSSLCertificate() = default;
    virtual std::int32_t GetCertificateFormat() const = 0;
    virtual std::string GetCertificate() const = 0;
    virtual std::int32_t GetPrivateKeyFormat() const = 0;
    virtual std::string GetPrivateKey() const = 0;
    virtual std::wstring GetPassword() const = 0;
};

// The fields are const and set in the constructor, so threads can read one object without a lock;
// in exchange it cannot be assigned, and moving it copies the strings.
class CLorvSSLCertificate final : public ILorvSSLCertificate
{
public:
    CLorvSSLCertificate(std::string certificate, std::int32_t certificateFormat, std::string privateKey,
                        std::int32_t privateKeyFormat, std::wstring password)
        : m_certificate(std::move(certificate)),
          m_certificateFormat(certificateFormat),
          m_privateKey(std::move(privateKey)),
          m_privateKeyFormat(privateKeyFormat),
          m_password(std::move(password))
    {
    }

    std::int32_t GetCertificateFormat() const override { return m_certificateFormat; }
    // Returns a copy, so the caller owns the bytes. The string can hold zero bytes, so take the
    // length from size() and not from a terminator.
    std::string GetCertificate() const override { return m_certificate; }
    std::int32_t GetPrivateKeyFormat() const override { return m_privateKeyFormat; }
    std::string GetPrivateKey() const override { return m_privateKey; }
    std::wstring GetPassword() const override { return m_password; }

private:
    const std::string m_certificate;
    const std::int32_t m_certificateFormat;
    const std::string m_privateKey;
    const std::int32_t m_privateKeyFormat;
    const std::wstring m_password;
};

}  // namespace Products::Common::Brix::SSLStream
