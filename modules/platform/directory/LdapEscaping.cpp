/*
 * Escapes texts for use inside LDAP search filters and distinguished names. The two syntaxes
 * reserve different characters, so the functions cannot stand in for each other.
 */
#include "modules/platform/directory/LdapEscaping.h"

#include <cstdio>

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

namespace
{

void AppendHexEscape(std::string& output, char c)
{
    // Room for the backslash, two digits and the terminator: '*' becomes "\2a". The cast keeps a
    // negative char from printing as more than two digits.
    char text[4];
    std::snprintf(text, sizeof(text), "\\%02x", static_cast<unsigned char>(c));
    output += text;
}

}  // namespace

std::string EscapeFilterValue(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value)
    {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0')
            AppendHexEscape(escaped, c);
        else
            escaped += c;
    }
    return escaped;
}

std::string EscapeDistinguishedNameValue(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        // A space counts only at either end and '#' only at the start: "#a, b" becomes "\#a\, b".
        // A lone space meets both end conditions but gets one backslash.
        const bool special = c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' ||
                             c == '\\' || c == '=' || (i == 0 && (c == '#' || c == ' ')) ||
                             (i + 1 == value.size() && c == ' ');
        if (c == '\0')
            AppendHexEscape(escaped, c);
        else
        {
            if (special)
                escaped += '\\';
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
