/*
 * Splits a URL into its parts with one regular expression and hides user info in URLs meant for
 * messages. MaskUrl searches the text directly, so it also works on URLs that CUrl rejects.
 */
#include "pki/download/Url.h"

namespace Brix::Common::Library::GetFile
{
namespace
{

const std::regex& Expression()
{
    static const std::regex expression(
        R"(^(?:([^:/?#]+):)(?://(?:(?:([^/?#:]+)(?::([^/?#:]+))?)@)?(?:([^/?#:]*)?(?::([0-9]*))?))?([^?#]*)(?:\?([^#]*))?(?:#(.*))?)",
        std::regex::ECMAScript | std::regex::icase);
    return expression;
}

}  // namespace

CUrl::CUrl(std::string url) : m_url(std::move(url))
{
    // The match keeps iterators into the searched string, so it runs on the member, which must not
    // change afterwards.
    if (!std::regex_search(m_url, m_match, Expression()))
    {
        throw CUrlException("Not a valid URI");
    }
}

std::string CUrl::Group(std::size_t index) const
{
    return m_match[index].matched ? m_match[index].str() : std::string();
}

std::string MaskUrl(const std::string& url)
{
    const std::size_t start = url.find("://");
    if (start == std::string::npos)
    {
        return url;
    }
    const std::size_t authority = start + 3;
    const std::size_t end = url.find_first_of("/?#", authority);
    const std::size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < authority)
    {
        return url;
    }
    return url.substr(0, authority) + "***" + url.substr(at);
}

}  // namespace Brix::Common::Library::GetFile
