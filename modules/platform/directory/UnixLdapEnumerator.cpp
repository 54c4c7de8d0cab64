/*
 * Lists the entries of an LDAP server whose layout the caller describes: filters, attribute names
 * and a host-name expression arrive in the constructor and are kept as UTF-8 text. The constructor
 * also prepares the one search command shared by all later calls and, when no base is given, asks
 * the server for it before anything can be listed. Each enumeration runs its filter, then clears
 * the caller's vector and copies the records into objects. Computers pass two further checks on
 * the client side, the excluded suffixes and the host-name expression.
 */
#include "modules/platform/directory/UnixLdapEnumerator.h"

#include <boost/regex.hpp>

#include "infrastructure/utilities/WideText.h"
#include "modules/platform/directory/DirectoryRecordText.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

namespace
{

// An attribute name may be left empty by the caller, and an empty one must not reach the search as
// a requested attribute. The list is taken by value, so the removal works on a copy.
std::vector<std::string> NonEmpty(std::vector<std::string> names)
{
    std::erase_if(names, [](const std::string& name) { return name.empty(); });
    return names;
}

}  // namespace

// The settings are initialized by position, so the values must keep the field order of
// LdapSearchSettings. The host-name expression is stored as text and compiled only when computers
// are listed, so a malformed one is not reported here.
CUnixLdapEnumerator::CUnixLdapEnumerator(
    const std::wstring& userName, const std::wstring& password, std::wstring& server,
    std::wstring& searchBase, bool useProtocolVersion3, bool useSimpleAuthentication,
    const std::wstring& domainDistinguishedNameAttribute, const std::wstring& serverHostNameAttribute,
    const std::wstring& nodesFilter, const std::wstring& nodeDisplayNameAttribute,
    const std::wstring& objectFilter, const std::wstring& computerDisplayNameAttribute,
    const std::wstring& computerHostNameAttribute, const std::wstring& computerHostNameRegex, bool useLdaps)
    : m_search(LdapSearchSettings{LdapSearchForm::Ldap, Utf32ToUtf8String(server),
                                  Utf32ToUtf8String(searchBase), useLdaps && LdapsEnabledByEnvironment(),
                                  useProtocolVersion3, useSimpleAuthentication, Utf32ToUtf8String(userName),
                                  Utf32ToUtf8String(password), std::string()}),
      m_domainDistinguishedNameAttribute(Utf32ToUtf8String(domainDistinguishedNameAttribute)),
      m_serverHostNameAttribute(Utf32ToUtf8String(serverHostNameAttribute)),
      m_nodesFilter(Utf32ToUtf8String(nodesFilter)),
      m_nodeDisplayNameAttribute(Utf32ToUtf8String(nodeDisplayNameAttribute)),
      m_objectFilter(Utf32ToUtf8String(objectFilter)),
      m_computerDisplayNameAttribute(Utf32ToUtf8String(computerDisplayNameAttribute)),
      m_computerHostNameAttribute(Utf32ToUtf8String(computerHostNameAttribute)),
      m_computerHostNameRegex(Utf32ToUtf8String(computerHostNameRegex))
{
    // Must precede the discovery below, which already binds to the server and so needs the cache
    // name in the settings. With simple authentication the name stays empty and no cache is
    // created.
    if (!useSimpleAuthentication)
    {
        m_cache = std::make_unique<CPrivateCredentialCache>();
        m_search.Settings().credentialCache = m_cache->GetName();
    }
    // A given base skips the discovery altogether, in which case an empty server also stays as it
    // is.
    if (m_search.Settings().searchBase.empty())
        DiscoverBase(server, searchBase);
}

// One query to the root entry serves both values. Each is stored in the settings for later
// searches and written back through the reference for the caller.
void CUnixLdapEnumerator::DiscoverBase(std::wstring& server, std::wstring& searchBase)
{
    std::vector<std::string> attributes{m_domainDistinguishedNameAttribute};
    if (!m_serverHostNameAttribute.empty())
        attributes.push_back(m_serverHostNameAttribute);
    std::vector<LdapRecord> records;
    SearchLdap("(objectclass=*)", false, NonEmpty(attributes), records);
    LdapSearchSettings& settings = m_search.Settings();
    // A flag and not a test for emptiness: the first value of the attribute counts even if it is
    // empty, and later ones are ignored.
    bool baseTaken = false;
    for (const auto& record : records)
        for (const auto& [name, value] : record)
        {
            // The base attribute is tested first, so if both attributes are configured with the
            // same name, its values serve the base only. The server is filled only while it is
            // empty, so a server given by the caller is kept and the first non-empty host name
            // found ends the search for one.
            if (name == m_domainDistinguishedNameAttribute)
            {
                if (!baseTaken)
                {
                    settings.searchBase = value;
                    searchBase = DecodeUtf8ToWide(value);
                    baseTaken = true;
                }
            }
            else if (!m_serverHostNameAttribute.empty() && settings.server.empty() &&
                     name == m_serverHostNameAttribute)
            {
                settings.server = value;
                server = DecodeUtf8ToWide(value);
            }
        }
}

void CUnixLdapEnumerator::SearchLdap(const std::string& filter, bool subtree,
                                     const std::vector<std::string>& attributes,
                                     std::vector<LdapRecord>& records) const
{
    m_search.Search(filter, subtree, attributes, records);
}

void CUnixLdapEnumerator::EnumerateNodes(std::vector<CActiveDirectoryNodePtr>& nodes, bool subtree)
{
    std::vector<LdapRecord> records;
    SearchLdap(m_nodesFilter, subtree, NonEmpty({m_nodeDisplayNameAttribute}), records);
    nodes.clear();
    for (const auto& record : records)
    {
        auto node = std::make_shared<CActiveDirectoryNode>();
        for (const auto& [name, value] : record)
        {
            // The three steps are independent, not alternatives: a "dn" pair sets the
            // distinguished name, can also supply the display name if "dn" is the configured
            // attribute, and is stored as an attribute in any case.
            if (name == "dn")
                node->SetDistinguishedName(DecodeUtf8ToWide(value));
            if (name == m_nodeDisplayNameAttribute && node->GetName().empty())
                node->SetName(DecodeUtf8ToWide(value));
            node->SetAttribute(DecodeUtf8ToWide(name), value);
        }
        node->SetReadOnly();
        nodes.push_back(std::move(node));
    }
}

void CUnixLdapEnumerator::EnumeratePersons(const std::vector<std::wstring>& attributes,
                                           std::vector<CActiveDirectoryPersonPtr>& persons, bool subtree)
{
    std::vector<LdapRecord> records;
    // Uses the same object filter as EnumerateComputers; whether it selects persons or computers
    // is up to whoever configured the enumerator.
    SearchLdap(m_objectFilter, subtree, ToUtf8Names(attributes), records);
    persons.clear();
    for (const auto& record : records)
    {
        auto person = std::make_shared<CActiveDirectoryPerson>();
        for (const auto& [name, value] : record)
        {
            if (name == "dn")
                person->SetDistinguishedName(DecodeUtf8ToWide(value));
            person->SetAttribute(DecodeUtf8ToWide(name), value);
        }
        person->SetReadOnly();
        persons.push_back(std::move(person));
    }
}

void CUnixLdapEnumerator::EnumerateComputers(std::vector<CActiveDirectoryComputerPtr>& computers,
                                             bool subtree, const std::vector<std::wstring>& excludedSuffixes,
                                             bool)
{
    std::vector<LdapRecord> records;
    SearchLdap(m_objectFilter, subtree,
               NonEmpty({m_computerDisplayNameAttribute, m_computerHostNameAttribute}), records);
    // Compiled once for all records and before the vector is cleared. A malformed expression
    // throws boost::regex_error here and leaves the caller's list untouched.
    const boost::regex hostNameExpression(m_computerHostNameRegex);
    computers.clear();
    for (const auto& record : records)
    {
        auto computer = std::make_shared<CActiveDirectoryComputer>();
        bool excluded = false;
        bool dropped = false;
        for (const auto& [name, value] : record)
        {
            if (name == "dn")
            {
                const std::wstring distinguishedName = DecodeUtf8ToWide(value);
                // Once a suffix has matched, the entry stays excluded whatever pairs follow.
                excluded = excluded || EndsWithAnySuffix(distinguishedName, excludedSuffixes);
                computer->SetDistinguishedName(distinguishedName);
            }
            // Kept separate from the host-name test below, so that one attribute can supply both
            // the display name and the host name.
            if (name == m_computerDisplayNameAttribute && computer->GetName().empty())
                computer->SetName(DecodeUtf8ToWide(value));
            if (name == m_computerHostNameAttribute && computer->GetDnsHostName().empty())
            {
                // The expression has to cover the whole value, not just a part of it. With
                // "([^:]+):.*" the value "host1:389" matches and gives the host name "host1",
                // whereas "host1" alone has no colon and drops the entry.
                boost::smatch match;
                if (!boost::regex_match(value, match, hostNameExpression))
                {
                    // One value that does not match rejects the entry, so the remaining pairs need
                    // not be read. An entry without the host-name attribute never gets here and is
                    // kept.
                    dropped = true;
                    break;
                }
                // An expression without a group acts purely as a filter: the entry stays, its host
                // name remains empty, and each further value of the attribute is tested too.
                if (hostNameExpression.mark_count() > 0)
                    computer->SetDnsHostName(DecodeUtf8ToWide(match[1].str()));
            }
        }
        if (dropped || excluded)
            continue;
        computer->SetReadOnly();
        computers.push_back(std::move(computer));
    }
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
