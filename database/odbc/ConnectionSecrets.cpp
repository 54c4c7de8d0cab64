/*
 * Finds the password in a connection string and hides it in text meant for display. It can be
 * extracted in its plain form and then replaced wherever it turns up in other text, or masked by
 * position in the connection string itself. Extraction and masking by position share one attribute
 * walk, so they agree on where a value begins and ends.
 */
#include "database/odbc/ConnectionSecrets.h"

#include "database/odbc/ConnectionStringAttributes.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

using Detail::ConnectionAttribute;
using Detail::ForEachConnectionAttribute;
using Detail::TrimBlanks;

std::string ConnectionStringSecret(std::string_view connectionString)
{
    std::string secret;
    ForEachConnectionAttribute(
        connectionString,
        [&](const ConnectionAttribute& a)
        {
            if (a.key == "PWD" || a.key == "PASSWORD")
            {
                std::string value(connectionString.substr(a.valueBegin, a.valueEnd - a.valueBegin));
                // Outer braces go and doubled closing braces become single, so {a}}b} yields a}b.
                // Blanks inside braces belong to the password; an unbraced value is trimmed
                // instead.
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
                    value = TrimBlanks(value);
                }
                // With several password attributes the last one is the answer.
                secret = value;
            }
        });
    return secret;
}

std::string MaskSecret(std::string text, std::string_view secret)
{
    // An empty secret would match at each position, and the loop would insert stars without end.
    if (secret.empty())
        return text;
    std::size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos)
    {
        text.replace(pos, secret.size(), "***");
        // Stepping over the three stars keeps a secret such as "*" from matching its own
        // replacement.
        pos += 3;
    }
    return text;
}

std::string MaskConnectionString(std::string_view connectionString)
{
    std::string out;
    std::size_t copied = 0;
    ForEachConnectionAttribute(connectionString,
                               [&](const ConnectionAttribute& a)
                               {
                                   if (a.key == "PWD" || a.key == "PASSWORD")
                                   {
                                       // Copies the text between the previous masked value and
                                       // this one. The value's range includes its braces, so
                                       // PWD={a;b};UID=x comes out as PWD=***;UID=x.
                                       out.append(connectionString.substr(copied, a.valueBegin - copied));
                                       out.append("***");
                                       copied = a.valueEnd;
                                   }
                               });
    out.append(connectionString.substr(copied));
    return out;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
