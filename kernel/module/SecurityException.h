#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kernel/module/InterModuleException.h"

namespace Brix::Common::Security
{

/// A refused access; may name a translatable text for the caller.
class CSecurityException : public Module::CInterModuleExceptionImpl<CSecurityException>
{
public:
    explicit CSecurityException(const std::string& text,
                                std::optional<std::uint64_t> localizedTextId = std::nullopt)
        : CInterModuleExceptionImpl(text), m_localizedTextId(localizedTextId)
    {
    }

    const std::optional<std::uint64_t>& GetLocalizedTextId() const { return m_localizedTextId; }

private:
    std::optional<std::uint64_t> m_localizedTextId;
};

/// A failed log-in of a user, with the reason code the caller shows.
class CUserAuthenticationException : public Module::CInterModuleExceptionImpl<CUserAuthenticationException>
{
public:
    CUserAuthenticationException(const std::string& text, std::int32_t reason,
                                 std::optional<std::uint64_t> localizedTextId = std::nullopt)
        : CInterModuleExceptionImpl(text), m_reason(reason), m_localizedTextId(localizedTextId)
    {
    }

    std::int32_t GetReason() const { return m_reason; }
    const std::optional<std::uint64_t>& GetLocalizedTextId() const { return m_localizedTextId; }

private:
    std::int32_t m_reason;
    std::optional<std::uint64_t> m_localizedTextId;
};

/// A failed authentication of a session or peer; has no holder of its own.
class CAuthenticationException : public Module::CInterModuleExceptionImpl<CAuthenticationException>
{
public:
    using CInterModuleExceptionImpl::CInterModuleExceptionImpl;
};

/// No certification authority or certificate matched a request. Cloned as a
/// plain CLocalizedException; responders that must keep the class use
/// CResponseException::SetException.
class CCertificateNotFoundException : public Module::CLocalizedException
{
public:
    using CLocalizedException::CLocalizedException;
};

}  // namespace Brix::Common::Security

namespace Brix::Security::Server
{

/// The account of the user who tries to log in is blocked.
class CUserBlockedException : public Common::Module::CInterModuleExceptionImpl<CUserBlockedException>
{
public:
    using CInterModuleExceptionImpl::CInterModuleExceptionImpl;
};

}  // namespace Brix::Security::Server
