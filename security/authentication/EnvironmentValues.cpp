#include "security/authentication/EnvironmentValues.h"

#include <cstdlib>
#include <locale>
#include <sstream>

namespace Brix::Authentication::Server
{

namespace
{

constexpr std::int32_t kCloningDefaultAnswer = 2;

}  // namespace

std::int32_t ReadEnvironmentValue(const std::optional<std::string>& text, std::int32_t fallback)
{
    if (!text)
        return fallback;
    std::istringstream stream(*text);
    // Digits only: no thousands separators of a process-wide locale.
    stream.imbue(std::locale::classic());
    std::int32_t value = 0;
    // Extraction fails for a text without a number and for one out of range.
    if (!(stream >> value))
        return fallback;
    return value;
}

std::optional<std::string> EnvironmentText(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::int32_t GetEnvironmentValue(const std::string& name, std::int32_t fallback)
{
    return ReadEnvironmentValue(EnvironmentText(name), fallback);
}

std::int32_t CloningDefaultAnswer()
{
    auto text = EnvironmentText(kCloningDefaultAnswerVariable);
    if (!text)
        text = EnvironmentText(kCloningDefaultAnswerLegacyVariable);
    return ReadEnvironmentValue(text, kCloningDefaultAnswer);
}

}  // namespace Brix::Authentication::Server
