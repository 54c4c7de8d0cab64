/*
 * Answers each directory request by building an LDAP filter, running it through one shared search
 * command and copying the returned name and value pairs into result objects. The constructor
 * settles the state that later searches share, in a fixed order: server, credential cache with its
 * ticket, then search base, because finding the base is itself a search that needs the ticket. The
 * enumerations search first and clear the caller's vector afterwards, so a search that throws
 * leaves the previous contents in place. A record may repeat an attribute; for names and similar
 * single fields the first non-empty value wins.
 */
#include "modules/platform/directory/UnixActiveDirectoryEnumerator.h"

#include <stdexcept>

#include "infrastructure/utilities/WideText.h"
#include "modules/platform/directory/DirectoryRecordText.h"
#include "modules/platform/directory/KerberosTools.h"
#include "modules/platform/directory/LdapEscaping.h"
#include "modules/platform/directory/ToolProcess.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

namespace
{

// An entry's name can arrive in two ways: as the "dn" line that LDIF output puts at the head of an
// entry, or as the requested distinguishedName attribute. Callers treat both alike, so a record
// carrying both sets the same field twice.
bool IsDistinguishedName(const std::string& name)
{
    return name == "distinguishedName" || name == "dn";
}

// Fills only what the constructor arguments decide at once. The search base and the credential
// cache are set later in the constructor body, before the first search that needs them.
LdapSearchSettings DomainSettings(const std::wstring& server, bool useLdaps)
{
    LdapSearchSettings settings;
    settings.form = LdapSearchForm::Domain;
    settings.server = Utf32ToUtf8String(server);
    settings.useLdaps = useLdaps && LdapsEnabledByEnvironment();
    return settings;
}

// The distinguished name is stored twice, in its own field and among the attributes, because the
// second call runs for every pair. Only the attribute name is converted to wide text there; the
// value is passed on as the bytes the search returned.
template <class Record>
void SetNodeOrPersonPair(Record& record, const std::string& name, const std::string& value)
{
    if (IsDistinguishedName(name))
        record.SetDistinguishedName(DecodeUtf8ToWide(value));
    record.SetAttribute(DecodeUtf8ToWide(name), value);
}

}  // namespace

CUnixActiveDirectoryEnumerator::CUnixActiveDirectoryEnumerator(bool globalCatalog,
                                                               const std::wstring& userName,
                                                               const std::wstring& password,
                                                               const std::wstring& server,
                                                               std::wstring& namingContext, bool useLdaps,
                                                               const std::string& credentialCache)
    : m_search(DomainSettings(server, useLdaps))
{
    // Refused before `kinit` runs, so no ticket has been obtained when this throws.
    if (globalCatalog)
        throw std::runtime_error("CActiveDirectoryEnumerator: Global catalog is not supported");
    LdapSearchSettings& settings = m_search.Settings();
    // With a given cache the user name and password are not used at all: the ticket must already
    // be in it.
    if (!credentialCache.empty())
        settings.credentialCache = credentialCache;
    else
    {
        // A cache of its own, so that enumerators of concurrent tasks never
        // replace or destroy each other's ticket.
        m_ownCache = std::make_unique<CPrivateCredentialCache>();
        // The name goes into the settings before `kinit` starts, since the environment for `kinit`
        // is built from it. The ticket thus lands in the cache that the searches and the
        // destructor refer to.
        settings.credentialCache = m_ownCache->GetName();
        RunKinit("CUnixActiveDirectoryEnumerator: ", Utf32ToUtf8String(userName), Utf32ToUtf8String(password),
                 Tools::EnvironmentWith("KRB5CCNAME", settings.credentialCache));
    }
    // A base given by the caller is taken unchanged and costs no search. The other branch queries
    // the server, so it has to stay below the ticket step.
    if (!namingContext.empty())
        settings.searchBase = Utf32ToUtf8String(namingContext);
    else
        FindNamingContext(namingContext);
}

CUnixActiveDirectoryEnumerator::~CUnixActiveDirectoryEnumerator()
{
    // The cache name comes from the settings, not from m_ownCache, so this runs for a given cache
    // as well as for a private one. Members are destroyed after this body, so a private cache
    // object still exists while `kdestroy` works on it.
    RunKdestroy(Tools::EnvironmentWith("KRB5CCNAME", m_search.Settings().credentialCache));
}

// Runs while the search base is still empty, which is what directs the query at the root entry. If
// no record carries the attribute, both the base and `namingContext` stay empty and nothing is
// thrown here.
void CUnixActiveDirectoryEnumerator::FindNamingContext(std::wstring& namingContext)
{
    std::vector<LdapRecord> records;
    SearchLdap("(objectclass=*)", false, {"defaultNamingContext"}, records);
    LdapSearchSettings& settings = m_search.Settings();
    // The first non-empty value wins, because storing it makes the emptiness test fail from then
    // on: with the values "DC=a" and "DC=b", both the settings and the caller end up with "DC=a".
    for (const auto& record : records)
        for (const auto& [name, value] : record)
            if (name == "defaultNamingContext" && settings.searchBase.empty())
            {
                settings.searchBase = value;
                namingContext = DecodeUtf8ToWide(value);
            }
}

void CUnixActiveDirectoryEnumerator::SearchLdap(const std::string& filter, bool subtree,
                                                const std::vector<std::string>& attributes,
                                                std::vector<LdapRecord>& records) const
{
    m_search.Search(filter, subtree, attributes, records);
}

void CUnixActiveDirectoryEnumerator::EnumerateNodes(std::vector<CActiveDirectoryNodePtr>& nodes, bool subtree)
{
    std::vector<std::string> attributes{"distinguishedName", "name"};
    // The extra attributes need no handling of their own below: whatever pairs come back for them
    // are stored by SetNodeOrPersonPair.
    for (const auto& name : ToUtf8Names(m_additionalNodeAttributes))
        attributes.push_back(name);
    std::vector<LdapRecord> records;
    SearchLdap("(|(objectCategory=organizationalUnit)(objectCategory=container))", subtree, attributes,
               records);
    nodes.clear();
    for (const auto& record : records)
    {
        auto node = std::make_shared<CActiveDirectoryNode>();
        for (const auto& [name, value] : record)
        {
            // This test is not chained to the call below, so a "name" pair fills the node's name
            // and is also kept as an attribute.
            if (name == "name" && node->GetName().empty())
                node->SetName(DecodeUtf8ToWide(value));
            SetNodeOrPersonPair(*node, name, value);
        }
        // Comes last, after all pairs have gone through the setters.
        node->SetReadOnly();
        nodes.push_back(std::move(node));
    }
}

void CUnixActiveDirectoryEnumerator::EnumerateComputers(std::vector<CActiveDirectoryComputerPtr>& computers,
                                                        bool subtree,
                                                        const std::vector<std::wstring>& excludedSuffixes,
                                                        bool enabledOnly)
{
    // The and-group stays open until the optional clause is in, hence the separate closing
    // parenthesis. Without `enabledOnly` the result is "(&(objectCategory=computer))"; with it,
    // the negated UserAccountControl clause stands inside the same group, and the server does the
    // filtering.
    std::string filter = "(&(objectCategory=computer)";
    if (enabledOnly)
        filter += "(!(UserAccountControl:1.2.840.113556.1.4.803:=2))";
    filter += ")";
    std::vector<LdapRecord> records;
    SearchLdap(filter, subtree,
               {"distinguishedName", "name", "dNSHostName", "operatingSystem", "operatingSystemServicePack",
                "operatingSystemVersion"},
               records);
    computers.clear();
    for (const auto& record : records)
    {
        auto computer = std::make_shared<CActiveDirectoryComputer>();
        bool excluded = false;
        // Keeps the first non-empty value of a field. For two "name" values "A" and "B", the
        // second call finds "A" in place and does nothing. The setter is a member pointer so that
        // one helper serves all five text fields.
        const auto setFirst = [&](const std::wstring& current, const std::string& value, auto setter)
        {
            if (current.empty())
                ((*computer).*setter)(DecodeUtf8ToWide(value));
        };
        for (const auto& [name, value] : record)
        {
            if (IsDistinguishedName(name))
            {
                const std::wstring distinguishedName = DecodeUtf8ToWide(value);
                // A match sticks. The record may bring its name twice, and a later pair that
                // matches no suffix must not bring the computer back.
                excluded = excluded || EndsWithAnySuffix(distinguishedName, excludedSuffixes);
                computer->SetDistinguishedName(distinguishedName);
            }
            else if (name == "name")
                setFirst(computer->GetName(), value, &CActiveDirectoryComputer::SetName);
            else if (name == "dNSHostName")
                setFirst(computer->GetDnsHostName(), value, &CActiveDirectoryComputer::SetDnsHostName);
            else if (name == "operatingSystem")
                setFirst(computer->GetOperatingSystem(), value,
                         &CActiveDirectoryComputer::SetOperatingSystem);
            else if (name == "operatingSystemServicePack")
                setFirst(computer->GetOperatingSystemServicePack(), value,
                         &CActiveDirectoryComputer::SetOperatingSystemServicePack);
            else if (name == "operatingSystemVersion")
                setFirst(computer->GetOperatingSystemVersion(), value,
                         &CActiveDirectoryComputer::SetOperatingSystemVersion);
        }
        // Decided after the whole record has been read, because the pair with the distinguished
        // name may stand anywhere in it. A skipped computer is simply released.
        if (excluded)
            continue;
        computer->SetReadOnly();
        computers.push_back(std::move(computer));
    }
}

void CUnixActiveDirectoryEnumerator::EnumeratePersons(const std::vector<std::wstring>& attributes,
                                                      std::vector<CActiveDirectoryPersonPtr>& persons,
                                                      bool subtree)
{
    std::vector<LdapRecord> records;
    // Only the caller's attributes are requested; none is added here. The distinguished name is
    // still filled in when the record has a "dn" pair.
    SearchLdap("(&(objectCategory=person))", subtree, ToUtf8Names(attributes), records);
    persons.clear();
    for (const auto& record : records)
    {
        auto person = std::make_shared<CActiveDirectoryPerson>();
        for (const auto& [name, value] : record)
            SetNodeOrPersonPair(*person, name, value);
        person->SetReadOnly();
        persons.push_back(std::move(person));
    }
}

void CUnixActiveDirectoryEnumerator::EnumerateGroups(std::vector<CActiveDirectoryGroup>& groups, bool subtree)
{
    std::vector<LdapRecord> records;
    SearchLdap("(&(objectClass=group))", subtree, {"name", "description", "objectSid", "memberOf"}, records);
    groups.clear();
    for (const auto& record : records)
    {
        // Groups keep their text as the UTF-8 strings the search returned, unlike nodes, computers
        // and persons, whose names are converted to wide text.
        CActiveDirectoryGroup group;
        const auto setFirst = [](std::string& field, const std::string& value)
        {
            if (field.empty())
                field = value;
        };
        for (const auto& [name, value] : record)
        {
            // Testing "dn" alone is enough here, since distinguishedName is not among the
            // requested attributes. Values of memberOf are collected one by one, while the other
            // fields keep their first non-empty value.
            if (name == "dn")
                group.distinguishedName = value;
            else if (name == "name")
                setFirst(group.name, value);
            else if (name == "description")
                setFirst(group.description, value);
            else if (name == "objectSid")
                setFirst(group.securityIdentifier, value);
            else if (name == "memberOf" && !value.empty())
                group.memberOf.push_back(value);
        }
        groups.push_back(std::move(group));
    }
}

bool CUnixActiveDirectoryEnumerator::FindUser(const std::string& accountName, std::string& securityIdentifier,
                                              std::vector<std::string>& memberOf)
{
    std::vector<LdapRecord> records;
    // The search covers the whole subtree below the base, whatever depth the user sits at.
    // Escaping keeps characters such as "*" or ")" in the account name from changing the structure
    // of the filter.
    SearchLdap("(&(objectClass=user)(sAMAccountName=" + EscapeFilterValue(accountName) + "))", true,
               {"objectSid", "memberOf"}, records);
    // The output arguments are not cleared first, unlike in the enumerations. If two records
    // match, with S1 and G1 in the first and S2 and G2 in the second, empty arguments become S1
    // and the list G1, G2.
    for (const auto& record : records)
        for (const auto& [name, value] : record)
        {
            if (name == "objectSid" && securityIdentifier.empty())
                securityIdentifier = value;
            else if (name == "memberOf" && !value.empty())
                memberOf.push_back(value);
        }
    // The answer rests on the identifier and not on the number of records: a user entry without
    // objectSid gives false, and an identifier filled in by the caller beforehand gives true.
    return !securityIdentifier.empty();
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
