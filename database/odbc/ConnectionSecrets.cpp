#include "database/odbc/ConnectionSecrets.h"

#include <algorithm>
#include <cctype>

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{

struct Attribute
{
    std::string key;  // upper-cased, trimmed
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;  // exclusive, braces included
};

std::string Trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// Splits "KEY=value;KEY={va;lue};" honouring braced values.
template <class F>
void ForEachAttribute(std::string_view cs, F&& f)
{
    std::size_t i = 0;
    while (i < cs.size())
    {
        const std::size_t eq = cs.find('=', i);
        if (eq == std::string_view::npos)
            return;
        Attribute a;
        a.key = Trim(cs.substr(i, eq - i));
        std::transform(a.key.begin(), a.key.end(), a.key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        std::size_t v = eq + 1;
        while (v < cs.size() && cs[v] == ' ')
            ++v;
        a.valueBegin = v;
        if (v < cs.size() && cs[v] == '{')
        {
            // A braced value ends at the first "}" not doubled.
            std::size_t k = v + 1;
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

}  // namespace

std::string ConnectionStringSecret(std::string_view connectionString)
{
    std::string secret;
    ForEachAttribute(
        connectionString,
        [&](const Attribute& a)
        {
            if (a.key == "PWD" || a.key == "PASSWORD")
            {
                std::string value(connectionString.substr(a.valueBegin, a.valueEnd - a.valueBegin));
                if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
                {
                    value = value.substr(1, value.size() - 2);
                    std::string unescaped;
                    for (std::size_t k = 0; k < value.size(); ++k)
                    {
                        unescaped.push_back(value[k]);
                        if (value[k] == '}' && k + 1 < value.size() && value[k + 1] == '}')
                            ++k;
                    }
                    value = unescaped;
                }
                else
                {
                    value = Trim(value);
                }
                secret = value;
            }
        });
    return secret;
}

std::string MaskSecret(std::string text, std::string_view secret)
{
    if (secret.empty())
        return text;
    std::size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos)
    {
        text.replace(pos, secret.size(), "***");
        pos += 3;
    }
    return text;
}

std::string MaskConnectionString(std::string_view connectionString)
{
    std::string out;
    std::size_t copied = 0;
    ForEachAttribute(connectionString,
                     [&](const Attribute& a)
                     {
                         if (a.key == "PWD" || a.key == "PASSWORD")
                         {
                             out.append(connectionString.substr(copied, a.valueBegin - copied));
                             out.append("***");
                             copied = a.valueEnd;
                         }
                     });
    out.append(connectionString.substr(copied));
    return out;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
