#include "pki/download/UserAgentProvider.h"

#include <cstdio>
#include <cstring>

namespace Brix::Pki
{

namespace
{

bool CopyText(const std::string& text, char* destination, size_t size)
{
    if (destination && size > 0)
        std::snprintf(destination, size, "%s", text.c_str());
    return true;
}

}  // namespace

bool UserAgentProvider::FormatUserAgent(char* destination, size_t size, int32_t kind) const
{
    if (kind == 0)
        return true;
    char name[32] = {};
    char version[32] = {};
    if (!GetProductName(name, sizeof name) || !GetProductVersion(version, sizeof version) || !name[0] ||
        !version[0])
        return false;
    if (!destination || size == 0)
        return false;
    if (kind == 1)
        std::snprintf(destination, size, "%s %s/%s", name, "cUpdate", version);
    else if (kind == 2)
        std::snprintf(destination, size, "%s %s (%s; A; %s; APP %s; BPC %s)", name, "cUpdate", "Linux",
                      "64bit", name, version);
    else
        return false;
    return destination[0] != 0;
}

bool StaticUserAgentProvider::GetProductName(char* destination, size_t size) const
{
    return CopyText(m_name, destination, size);
}

bool StaticUserAgentProvider::GetProductVersion(char* destination, size_t size) const
{
    return CopyText(m_version, destination, size);
}

}  // namespace Brix::Pki
