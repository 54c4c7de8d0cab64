// Reading the default realm and the KDCs of a Kerberos configuration file.
#include <fstream>

#include "modules/platform/directory/DomainLogin.h"

namespace Brix::Common::Library::DomainLogin::Unix
{

namespace
{

// Splits at blanks, tabs and line ends; a run of them is one separator, and a
// separator at either end of the text leaves an empty token there.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    bool inSeparator = false;
    for (const char c : text)
    {
        const bool separator = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (separator)
        {
            if (!inSeparator)
            {
                tokens.push_back(current);
                current.clear();
            }
            inSeparator = true;
            continue;
        }
        inSeparator = false;
        current.push_back(c);
    }
    tokens.push_back(current);
    return tokens;
}

}  // namespace

// Only the token patterns "<realm> = {", "kdc = <host>" and
// "default_realm = <realm>" count, wherever they stand in the file.
bool CUnixDomainLogin::ReadKerberosConfiguration(const std::string& path, std::string& defaultRealm,
                                                 std::map<std::string, std::string>& kdcs)
{
    std::ifstream file(path);
    if (!file.is_open())
    {
        return false;
    }
    std::string text;
    std::string line;
    while (std::getline(file, line))
    {
        text += line;
        text += ' ';
    }
    const auto tokens = Tokens(text);
    std::string realm;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (i + 2 < tokens.size() && tokens[i + 1] == "=" && tokens[i + 2] == "{")
        {
            realm = tokens[i];
        }
        if (i >= 2 && tokens[i - 1] == "=")
        {
            if (tokens[i - 2] == "kdc")
            {
                kdcs.emplace(realm, tokens[i]);
            }
            else if (tokens[i - 2] == "default_realm")
            {
                defaultRealm = tokens[i];
            }
        }
    }
    return true;
}

}  // namespace Brix::Common::Library::DomainLogin::Unix
