#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace Products::Common::TLS
{

/// Statuses the adapter produces itself; every other non-zero status comes
/// from the TLS module unchanged.
inline constexpr std::uint32_t kStatusInternalError = 200;
inline constexpr std::uint32_t kStatusNotImplemented = 201;
inline constexpr std::uint32_t kStatusIncorrectParameters = 202;
inline constexpr std::uint32_t kStatusNoHandle = 204;

/// Checks the peer's chain (entries of a 32-bit little-endian length and
/// that many DER bytes, leaf first); 0 accepts, anything else fails the
/// handshake. Called by the TLS module, so with the module calling
/// convention.
using VerifyCallback = int(__attribute__((ms_abi)) *)(const void* chain, std::uint32_t length, void* context,
                                                      int reserved);

/// One application protocol name (ALPN) and the list handed to a context.
struct ApplicationProtocol
{
    const std::uint8_t* name;
    std::uint8_t length;
};

struct ApplicationProtocolList
{
    const ApplicationProtocol* entries;
    std::uint16_t count;
};

/// One TLS session over buffers that the caller supplies; it never touches
/// a socket. The caller serialises the calls on one context. Status
/// operations answer 0 or the module's status, 200 when the module is not
/// available; the others answer false or 0 then.
class IContext
{
public:
    virtual ~IContext() = default;

    /// Runs or continues the handshake.
    virtual std::uint32_t Start() = 0;
    /// True while the handshake needs more data.
    virtual bool IsHandshakeInProgress() = 0;
    /// Bytes waiting to be read with ReadEncryptedData.
    virtual std::uint64_t GetPendingEncryptedSize() = 0;
    /// Bytes waiting to be read with ReadDecryptedData.
    virtual std::uint64_t GetPendingDecryptedSize() = 0;
    /// `size` is the buffer's capacity on entry and the bytes written after.
    virtual std::uint32_t ReadDecryptedData(void* buffer, std::uint64_t* size) = 0;
    virtual std::uint32_t ReadEncryptedData(void* buffer, std::uint64_t* size) = 0;
    /// Plaintext to encrypt.
    virtual std::uint32_t WriteDecryptedData(const void* data, std::uint64_t length) = 0;
    /// Records received from the peer.
    virtual std::uint32_t WriteEncryptedData(const void* data, std::uint64_t length) = 0;
    virtual std::uint32_t Forward1817() = 0;
    /// Produces the closing alert, to be read with ReadEncryptedData.
    virtual std::uint32_t Shutdown() = 0;
    virtual std::uint32_t Forward1819(std::uint32_t value, std::uintptr_t first, std::uintptr_t second) = 0;
    virtual bool Forward1820() = 0;
    /// The module's own result, unchanged; 0 when the module is not available.
    virtual std::uint32_t SetCallback(void* callbackContext, void* callback) = 0;
    virtual std::uint32_t Forward1824(std::uintptr_t value) = 0;
    virtual std::uint32_t SetApplicationProtocols(std::uint32_t kind,
                                                  const ApplicationProtocolList* list) = 0;
    virtual std::uint32_t Forward1826(std::uint32_t value, std::uintptr_t first, std::uintptr_t second) = 0;
};

using IContextPtr = std::shared_ptr<IContext>;
/// A status and, when it is 0, the context.
using ContextResult = std::pair<std::uint32_t, IContextPtr>;

/// A certificate with its private key, or no certificate at all; it makes
/// contexts. Safe on any thread.
class ICredential
{
public:
    virtual ~ICredential() = default;

    virtual ContextResult CreateServerContext(VerifyCallback callback, void* callbackContext) = 0;
    /// `target` is the peer's host name (or null); the credential's flags go
    /// with it.
    virtual ContextResult CreateClientContext(const char16_t* target, std::uintptr_t valueA,
                                              std::uintptr_t valueB, VerifyCallback callback,
                                              void* callbackContext) = 0;
    virtual ContextResult CreateClientContext(const char* target, std::uintptr_t valueA,
                                              std::uintptr_t valueB, VerifyCallback callback,
                                              void* callbackContext) = 0;
    virtual ContextResult CreateClientContext(const wchar_t* target, std::uintptr_t valueA,
                                              std::uintptr_t valueB, VerifyCallback callback,
                                              void* callbackContext) = 0;
};

using ICredentialPtr = std::shared_ptr<ICredential>;
/// A status and, when it is 0, the credential.
using CredentialResult = std::pair<std::uint32_t, ICredentialPtr>;

/// The entry point of the TLS module: it makes credentials and follows the
/// module when it is reloaded. Byte arrays may be null with length 0; texts
/// may be null. Safe on any thread.
class IInstance
{
public:
    virtual ~IInstance() = default;

    virtual CredentialResult CreateCredential(const void* certificate, std::size_t certificateLength,
                                              std::uint32_t certificateFormat, const void* key,
                                              std::size_t keyLength, std::uint32_t keyFormat,
                                              const char16_t* password, const char16_t* second,
                                              std::uint32_t flags) = 0;
    /// The password as UTF-8.
    virtual CredentialResult CreateCredential(const void* certificate, std::size_t certificateLength,
                                              std::uint32_t certificateFormat, const void* key,
                                              std::size_t keyLength, std::uint32_t keyFormat,
                                              const char* password, const char16_t* second,
                                              std::uint32_t flags) = 0;
    virtual CredentialResult CreateCredential(const void* certificate, std::size_t certificateLength,
                                              std::uint32_t certificateFormat, const void* key,
                                              std::size_t keyLength, std::uint32_t keyFormat,
                                              const wchar_t* password, const char16_t* second,
                                              std::uint32_t flags) = 0;
    /// A credential under a named TLS profile; 202 without a profile name.
    virtual CredentialResult CreateProfileCredential(const void* certificate, std::size_t certificateLength,
                                                     std::uint32_t certificateFormat, const void* key,
                                                     std::size_t keyLength, std::uint32_t keyFormat,
                                                     const char16_t* password, const char* profile,
                                                     std::uint32_t flags) = 0;
    virtual CredentialResult CreateProfileCredential(const void* certificate, std::size_t certificateLength,
                                                     std::uint32_t certificateFormat, const void* key,
                                                     std::size_t keyLength, std::uint32_t keyFormat,
                                                     const char* password, const char* profile,
                                                     std::uint32_t flags) = 0;
    virtual CredentialResult CreateProfileCredential(const void* certificate, std::size_t certificateLength,
                                                     std::uint32_t certificateFormat, const void* key,
                                                     std::size_t keyLength, std::uint32_t keyFormat,
                                                     const wchar_t* password, const char* profile,
                                                     std::uint32_t flags) = 0;
    /// A credential without certificate; no module call.
    virtual ICredentialPtr CreateAnonymousCredential(std::uint32_t flags) = 0;
    /// A credential the module knows by name; 202 without a name.
    virtual CredentialResult CreateNamedCredential(std::uint32_t flags, const char* name) = 0;
    /// Passes the option to the module, now and after every reload.
    virtual std::uint32_t SetModuleOption(std::uint32_t value) = 0;
};

using IInstancePtr = std::shared_ptr<IInstance>;

}  // namespace Products::Common::TLS
