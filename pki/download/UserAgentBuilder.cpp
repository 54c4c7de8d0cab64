#include "pki/download/UserAgentBuilder.h"

#include <cstring>
#include <string>

namespace Brix::Common::Library
{

bool BuildUserAgent(char* buffer, std::size_t size, const char* product, const char* version,
                    const char* application, const char* further1, const char* further2, const char* further3,
                    const char* further4, const char* further5, const char* further6, bool proxy)
{
    if (buffer == nullptr || size == 0)
    {
        return false;
    }
    const auto text = [](const char* value) { return std::string(value == nullptr ? "" : value); };
    std::string agent = text(product);
    if (!text(version).empty())
    {
        agent += "/" + text(version);
    }
    std::string comment = text(application);
    if (!proxy)
    {
        for (const char* further : {further1, further2, further3, further4, further5, further6})
        {
            if (!text(further).empty())
            {
                comment += (comment.empty() ? "" : "; ") + text(further);
            }
        }
    }
    if (!comment.empty())
    {
        agent += " (" + comment + ")";
    }
    const bool fits = agent.size() < size;
    const std::size_t length = fits ? agent.size() : size - 1;
    std::memcpy(buffer, agent.data(), length);
    buffer[length] = '\0';
    return fits;
}

}  // namespace Brix::Common::Library
