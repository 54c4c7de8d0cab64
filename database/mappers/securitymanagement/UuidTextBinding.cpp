#include "database/mappers/securitymanagement/UuidTextBinding.h"

#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Reads the text one character at a time, failing with the position of the
/// character in question.
class CUuidTextReader
{
public:
    explicit CUuidTextReader(const std::string& text) : m_text(text) {}

    char Next()
    {
        if (m_position >= m_text.size())
            Fail(m_position, "unexpected end of input");
        return m_text[m_position++];
    }
    /// The position of the character that the last Next returned.
    std::size_t Last() const { return m_position - 1; }
    bool AtEnd() const { return m_position == m_text.size(); }

    [[noreturn]] static void Fail(std::size_t position, const char* reason)
    {
        throw std::runtime_error("Invalid UUID string at position " + std::to_string(position) + ": " +
                                 reason);
    }

private:
    const std::string& m_text;
    std::size_t m_position = 0;
};

std::uint8_t HexValue(char c, const CUuidTextReader& reader)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    CUuidTextReader::Fail(reader.Last(), "hex digit expected");
}

}  // namespace

boost::uuids::uuid ParseUuidText(const std::string& text)
{
    CUuidTextReader reader(text);
    boost::uuids::uuid uuid{};
    char c = reader.Next();
    const bool braces = c == '{';
    if (braces)
        c = reader.Next();
    // Whether the text has dashes is decided where the first one belongs.
    bool dashes = false;
    for (std::size_t i = 0; i < uuid.size(); ++i)
    {
        if (i != 0)
            c = reader.Next();
        if (i == 4)
        {
            dashes = c == '-';
            if (dashes)
                c = reader.Next();
        }
        else if (dashes && (i == 6 || i == 8 || i == 10))
        {
            if (c != '-')
                CUuidTextReader::Fail(reader.Last(), "dash expected");
            c = reader.Next();
        }
        const std::uint8_t high = HexValue(c, reader);
        c = reader.Next();
        uuid.data[i] = static_cast<std::uint8_t>(high << 4 | HexValue(c, reader));
    }
    if (braces && reader.Next() != '}')
        CUuidTextReader::Fail(reader.Last(), "closing brace expected");
    if (!reader.AtEnd())
        CUuidTextReader::Fail(reader.Last() + 1, "unexpected extra input");
    return uuid;
}

void BindUuidText(COtlNocommitLobStream& stream, const std::string& text)
{
    stream << ParseUuidText(text);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
