/*
 * Collects the lines of one LDIF entry and converts them when the empty line after the entry
 * arrives. AddLine joins folded lines first, so ParseLdifLine sees each attribute as one whole
 * line. ParseLdifLine splits name from value, decodes Base64 and passes binary identifiers to
 * SidToString or GuidToText.
 */
#include "modules/platform/directory/LdifReader.h"

#include <cstdint>
#include <cstdio>
#include <locale>
#include <stdexcept>

#include "infrastructure/utilities/base64/Base64.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

void CLdifReader::AddLine(const std::string& line)
{
    if (line.empty())
    {
        // Several empty lines in a row do not produce empty records.
        if (m_pending.empty())
            return;
        // The record is completed locally, so a line that fails to parse leaves no partial entry
        // in m_records.
        LdapRecord record;
        record.reserve(m_pending.size());
        for (const auto& pending : m_pending)
            record.push_back(ParseLdifLine(pending));
        m_records.push_back(std::move(record));
        m_pending.clear();
        return;
    }
    if (line[0] == '#')
        return;
    if (line[0] == ' ')
    {
        // Only the single leading space is dropped: "dn: CN=Al" followed by " ice" becomes "dn:
        // CN=Alice".
        if (line.size() > 1 && !m_pending.empty())
            m_pending.back().append(line, 1, std::string::npos);
        return;
    }
    m_pending.push_back(line);
}

// The name is the text up to the first white space, so the colon must be followed by a space or
// the end of the line: "cn: Bob" gives ("cn", "Bob"), while "cn:Bob" has a bad format. A double
// colon marks Base64: "cn:: Qm9i" also gives "Bob".
LdapAttribute ParseLdifLine(const std::string& line)
{
    const std::locale locale;
    const auto isSpace = [&](char c) { return std::isspace(c, locale); };
    size_t begin = 0;
    while (begin < line.size() && isSpace(line[begin]))
        ++begin;
    size_t end = begin;
    while (end < line.size() && !isSpace(line[end]))
        ++end;
    const std::string token = line.substr(begin, end - begin);
    while (end < line.size() && isSpace(line[end]))
        ++end;
    std::string value = line.substr(end);

    if (token.size() < 2)
        throw std::runtime_error("SearchLdap: attributeName has bad length");
    if (token.back() != ':')
        throw std::runtime_error("SearchLdap: attributeName has bad format");
    if (token[token.size() - 2] != ':')
        return {token.substr(0, token.size() - 1), value};

    // Decoded data is never longer than its Base64 text, so the text's size is enough room; the
    // string is cut to the written length afterwards.
    std::string decoded(value.size(), '\0');
    uint64_t written = 0;
    if (!Base64Decode(value.data(), static_cast<int64_t>(value.size()), decoded.data(), decoded.size(),
                      &written))
        throw std::runtime_error("SearchLdap: decode_base64 failed");
    decoded.resize(written);
    std::string name = token.substr(0, token.size() - 2);
    if (name == "objectSid")
        return {std::move(name), SidToString(decoded)};
    // GuidToText reads 16 bytes without checking, so a value of another length is returned as its
    // decoded bytes.
    if (name == "objectGUID" && decoded.size() == 16)
        return {std::move(name), GuidToText(decoded)};
    return {std::move(name), std::move(decoded)};
}

// The authority is six bytes with the highest first, each sub-authority four bytes with the lowest
// first. Bytes 01 02 00 00 00 00 00 05 20 00 00 00 20 02 00 00 give "S-1-5-32-544". Bytes after
// the counted sub-authorities are ignored.
std::string SidToString(const std::string& bytes)
{
    const auto byte = [&](size_t index) -> uint64_t
    {
        if (index >= bytes.size())
            throw std::runtime_error("Unexpected end of stream");
        // The cast keeps bytes from 0x80 up from becoming negative numbers.
        return static_cast<unsigned char>(bytes[index]);
    };
    if (byte(0) != 1)
        throw std::runtime_error("Unknown version");
    const size_t count = byte(1);
    uint64_t authority = 0;
    for (size_t i = 2; i < 8; ++i)
        authority = (authority << 8) | byte(i);
    std::string text = "S-1-" + std::to_string(authority);
    for (size_t n = 0; n < count; ++n)
    {
        const size_t at = 8 + 4 * n;
        const uint64_t value = byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16) | (byte(at + 3) << 24);
        text += "-" + std::to_string(value);
    }
    return text;
}

// The first three fields are stored lowest byte first, the rest in reading order: bytes 00 to 0F
// give "{03020100-0504-0706-0809-0A0B0C0D0E0F}". The text takes 38 characters and a NUL, which
// fits the buffer.
std::string GuidToText(const std::string& bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t first = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    const unsigned second = b[4] | (b[5] << 8);
    const unsigned third = b[6] | (b[7] << 8);
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", first, second,
                  third, b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
