#pragma once
// Turns the LDIF that `ldapsearch -LLL` prints into records: one block of
// lines per entry ended by an empty line, folded lines joined, comments
// dropped, Base64 values decoded, "objectSid" and 16-byte "objectGUID" values
// turned into their text forms.

#include <string>
#include <utility>
#include <vector>

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

/// One (attribute name, value) pair; a multi-valued attribute gives one pair
/// per value, and the entry's distinguished name is the pair named "dn".
using LdapAttribute = std::pair<std::string, std::string>;
/// The pairs of one entry in the order of its lines.
using LdapRecord = std::vector<LdapAttribute>;
using LdapEntry = LdapRecord;

/// Reads one line at a time and appends every finished entry to `records`.
/// Lines still pending at the end of the output (no empty line after them)
/// never become an entry. Throws std::runtime_error "SearchLdap:
/// attributeName has bad length", "SearchLdap: attributeName has bad format",
/// "SearchLdap: decode_base64 failed", or the errors of SidToString.
class CLdifReader
{
public:
    explicit CLdifReader(std::vector<LdapRecord>& records) : m_records(records) {}

    /// `line` without its line feed.
    void AddLine(const std::string& line);

private:
    std::vector<LdapRecord>& m_records;
    std::vector<std::string> m_pending;
};

/// The pair of one logical line (continuations already joined).
LdapAttribute ParseLdifLine(const std::string& line);

/// "S-1-<authority>-<sub-authority>..." of a binary security identifier.
/// Throws std::runtime_error "Unknown version" when the revision is not 1 and
/// "Unexpected end of stream" when the bytes end inside a field.
std::string SidToString(const std::string& bytes);

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of 16 bytes in the little-endian
/// field layout.
std::string GuidToText(const std::string& bytes);

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
