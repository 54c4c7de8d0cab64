/*
 * Splits a connection string in one pass and hands each attribute to a callback as a normalised
 * key and a pair of offsets. The offsets index the caller's own string, so a callback can read the
 * value or copy the text around it unchanged.
 */
#pragma once

// Walks the attributes of an ODBC connection string ("KEY=value;KEY={va;lue};").
// Internal to the ODBC layer.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace Brix::Database::Common::DAL::OdbcOtl::Detail
{

struct ConnectionAttribute
{
    std::string key;  // upper-cased, trimmed
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;  // exclusive, braces included
};

inline std::string TrimBlanks(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    // The cast matters because std::isspace is undefined for negative char values, which bytes
    // above 127 can be.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

/// Calls `f` with each attribute in order, honouring braced values.
template <class F>
void ForEachConnectionAttribute(std::string_view cs, F&& f)
{
    std::size_t i = 0;
    while (i < cs.size())
    {
        // Remaining text without an equals sign, such as blanks after the last semicolon, ends the
        // walk with no callback.
        const std::size_t eq = cs.find('=', i);
        if (eq == std::string_view::npos)
            return;
        ConnectionAttribute a;
        a.key = TrimBlanks(cs.substr(i, eq - i));
        std::transform(a.key.begin(), a.key.end(), a.key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        std::size_t v = eq + 1;
        // Blanks before the value stay outside its range; blanks after an unbraced value stay
        // inside, and trimming them is left to the callback.
        while (v < cs.size() && cs[v] == ' ')
            ++v;
        a.valueBegin = v;
        if (v < cs.size() && cs[v] == '{')
        {
            // A braced value ends at the first "}" not doubled.
            std::size_t k = v + 1;
            // In PWD={a}}b};X=1 the brace opens at 4, the pair at 6 and 7 is skipped and the brace
            // at 9 closes, so valueEnd is 10 and the next attribute starts at 11.
            while (k < cs.size())
            {
                if (cs[k] == '}')
                {
                    if (k + 1 < cs.size() && cs[k + 1] == '}')
                    {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            // An unclosed brace leaves k at cs.size(); the cap keeps valueEnd within the string.
            a.valueEnd = std::min(k + 1, cs.size());
            const std::size_t semi = cs.find(';', a.valueEnd);
            i = semi == std::string_view::npos ? cs.size() : semi + 1;
        }
        else
        {
            const std::size_t semi = cs.find(';', v);
            a.valueEnd = semi == std::string_view::npos ? cs.size() : semi;
            i = semi == std::string_view::npos ? cs.size() : semi + 1;
        }
        f(a);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Detail
