/*
 * Formats printf-style text into strings and strips commas and quotes from tag names. FormatText
 * only collects its variable arguments and leaves the work to AppendFormattedV, which tries a
 * stack buffer first and goes to the heap for longer text. CleanTagName stands apart from both.
 */
#include "infrastructure/utilities/SharedHelpers.h"

#include <cstdio>
#include <locale>
#include <stdexcept>
#include <vector>

namespace Brix::Common::Library
{

void AppendFormattedV(std::string& output, const char* format, va_list arguments)
{
    char buffer[2048];
    // Formatting uses up a va_list, so each pass works on a copy and the caller's list is still
    // fresh for the second pass.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length < 0)
        throw std::length_error("AppendFormattedV: the format could not be applied");
    // The reported length leaves out the terminator: 2047 characters still fit, while 2048 need
    // the second pass with 2049 bytes.
    if (static_cast<size_t>(length) < sizeof buffer)
    {
        output.append(buffer, static_cast<size_t>(length));
        return;
    }
    std::vector<char> larger(static_cast<size_t>(length) + 1, '\0');
    va_copy(copy, arguments);
    std::vsnprintf(larger.data(), larger.size(), format, copy);
    va_end(copy);
    output.append(larger.data(), static_cast<size_t>(length));
}

std::string FormatText(const char* format, ...)
{
    std::string text;
    va_list arguments;
    va_start(arguments, format);
    try
    {
        AppendFormattedV(text, format, arguments);
    }
    catch (...)
    {
        // va_end has to run on the throwing path too, since AppendFormattedV reports a format
        // error by exception.
        va_end(arguments);
        throw;
    }
    va_end(arguments);
    return text;
}

std::string CleanTagName(const std::string& text)
{
    std::string output;
    bool onlySpaces = true;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c != ',' && c != '"')
        {
            output += c;
            if (c != ' ')
                onlySpaces = false;
            continue;
        }
        // Only the last separator of a run adds a blank: in a,"b the comma sees the quote next and
        // adds nothing, then the quote adds the blank, giving a b. A comma at the very end adds
        // one as well, which the trim below removes.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (!onlySpaces && !output.empty() && output.back() != ' ' && next != ' ' && next != ',' &&
            next != '"')
            output += ' ';
    }
    if (!onlySpaces)
    {
        const std::locale locale;
        while (!output.empty() && std::isspace(output.back(), locale))
            output.pop_back();
    }
    return output;
}

}  // namespace Brix::Common::Library
