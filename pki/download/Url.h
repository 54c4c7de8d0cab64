#pragma once
// The parsed form of a download URL: scheme, user, password, host, port,
// path, query and fragment by one expression; and the masked form of a URL
// for logs and error texts.

#include <regex>
#include <stdexcept>
#include <string>

namespace Brix::Common::Library::GetFile
{

class CUrlException : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

class CUrl
{
public:
    /// Throws CUrlException "Not a valid URI" when the expression finds no match.
    explicit CUrl(std::string url);

    std::string Scheme() const { return Group(1); }
    std::string Host() const { return Group(4); }
    std::string Port() const { return Group(5); }
    std::string Path() const { return Group(6); }

private:
    std::string Group(std::size_t index) const;

    std::string m_url;
    std::smatch m_match;
};

/// The URL with any user name and password replaced by "***".
std::string MaskUrl(const std::string& url);

}  // namespace Brix::Common::Library::GetFile
