/*
 * Turns a marked text from a report column into a finished sentence. FormatParametrizedString
 * strips the marks, splits the body into parts and passes each part flagged with # through
 * ResolveResourceReference, which translates and caches it. The first part then selects the
 * message, and the rest become its arguments.
 */
#include "infrastructure/utilities/reports/ParametrizedText.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/lexical_cast.hpp>

namespace Brix::Common::Reports
{

namespace
{

void ReplaceFirst(std::string& text, const std::string& placeholder, const std::string& value)
{
    const auto at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), value);
}

// An optional sign and decimal digits only (the lexical cast also takes the
// global locale's digit grouping), fitting the target width.
template <typename T>
std::optional<T> ParseNumber(const std::string& text)
{
    T value{};
    // The whole text must convert: "12a" gives no value.
    if (!boost::conversion::try_lexical_convert(text, value))
        return std::nullopt;
    return value;
}

template <typename T>
T RequireNumber(const std::string& text)
{
    return boost::lexical_cast<T>(text);
}

}  // namespace

std::string ResolveResourceReference(const std::shared_ptr<Kernel::ITranslator>& translator,
                                     const std::string& language, CLocalizedTextCache& cache,
                                     const std::string& productName, const std::string& serverName,
                                     const std::string& part)
{
    const auto identifier = RequireNumber<std::int64_t>(part);
    // The key is the identifier alone, so one cache must serve just one language and one pair of
    // names.
    if (const auto cached = cache.find(identifier); cached != cache.end())
        return cached->second;
    auto text = translator->Translate(static_cast<std::uint64_t>(identifier), language);
    ReplaceFirst(text, "{productname}", productName);
    // Searches the text with the product name already in it, so a "{servername}" inside that name
    // can be replaced too.
    ReplaceFirst(text, "{servername}", serverName);
    cache.emplace(identifier, text);
    return text;
}

std::string FormatParametrizedString(const std::shared_ptr<Kernel::ITranslator>& translator,
                                     const std::string& language, CLocalizedTextCache& cache,
                                     const std::string& productName, const std::string& serverName,
                                     const std::string& text)
{
    if (text.size() < 5)
        throw std::runtime_error("Invalid parameterized string format");
    // Drops four characters in front and one behind: "abcd7;x)" leaves "7;x".
    const std::string body = text.substr(4, text.size() - 5);

    std::vector<std::string> parts;
    std::string current;
    bool marked = false;
    const auto endPart = [&]
    {
        parts.push_back(
            marked ? ResolveResourceReference(translator, language, cache, productName, serverName, current)
                   : current);
        current.clear();
        marked = false;
    };
    // The body 7;#12;a\;b gives the parts 7, the text of resource 12, and a;b. An unescaped #
    // marks its part wherever it stands in it and is itself dropped.
    for (size_t i = 0; i < body.size(); ++i)
    {
        const char c = body[i];
        if (c == '\\')
        {
            if (i + 1 == body.size())
                throw std::runtime_error("Parametrized string is incorrectly escaped");
            current += body[++i];
        }
        else if (c == ';')
            endPart();
        else if (c == '#')
            marked = true;
        else
            current += c;
    }
    // The last part has no separator after it; this call also ensures that parts[0] exists.
    endPart();

    const auto message = RequireNumber<std::int64_t>(parts[0]);
    std::vector<Kernel::ITranslator::FormatParameter> arguments;
    for (size_t i = 1; i < parts.size(); ++i)
    {
        // Numbers that fit 32 bits are passed as integers; 2147483648 does not fit and stays text.
        if (const auto number = ParseNumber<std::int32_t>(parts[i]))
            arguments.emplace_back(*number);
        else
            arguments.emplace_back(parts[i]);
    }
    return translator->Format(static_cast<std::uint64_t>(message), language, arguments);
}

}  // namespace Brix::Common::Reports
