#pragma once
// The User-Agent text of the certificate downloads, made from a product name
// and version.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Brix::Pki
{

class UserAgentProvider
{
public:
    virtual ~UserAgentProvider() = default;
    /// Kind 0 writes nothing (true); kind 1 "<name> cUpdate/<version>";
    /// kind 2 the long form. False for an empty name or version.
    virtual bool FormatUserAgent(char* destination, size_t size, int32_t kind) const;
    virtual bool GetProductName(char* destination, size_t size) const = 0;
    virtual bool GetProductVersion(char* destination, size_t size) const = 0;
};

class StaticUserAgentProvider : public UserAgentProvider
{
public:
    StaticUserAgentProvider(std::string name, std::string version)
        : m_name(std::move(name)), m_version(std::move(version))
    {
    }
    bool GetProductName(char* destination, size_t size) const override;
    bool GetProductVersion(char* destination, size_t size) const override;

private:
    std::string m_name;
    std::string m_version;
};

}  // namespace Brix::Pki
