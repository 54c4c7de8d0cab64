/*
 * Cuts a script into executable pieces in two ways: for MySQL at the current delimiter, character
 * by character, and for SQL Server at lines that hold nothing but GO. Both read whole lines and
 * track whether an apostrophe literal is open, since a separator inside a literal is plain text.
 * Buffer, quote state and delimiter live for one call, so the next call starts afresh at the
 * stream's read position.
 */
#include <cctype>
#include <locale>
#include <sstream>

#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/SqlServerStreamTokenizer.h"

namespace Brix::Setup::Common::Database::Framework
{

namespace
{

bool IsSpace(char c)
{
    // std::isspace is undefined for negative values, so bytes from 0x80 up must pass through
    // unsigned char where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trim(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The first and second white-space separated words of a line.
void FirstWords(const std::string& line, std::string& first, std::string& second)
{
    std::istringstream words(line);
    first.clear();
    second.clear();
    words >> first >> second;
}

// Whether the apostrophe at `pos` of the line is escaped by a backslash
// (looking only at this line; a doubled backslash is an escaped backslash).
bool IsEscaped(const std::string& line, std::size_t pos)
{
    if (pos == 0)
        return false;
    if (line[pos - 1] != '\\')
        return false;
    if (pos >= 2 && line[pos - 2] == '\\')
        return false;
    return true;
}

}  // namespace

bool MySQL::CMysqlStreamTokenizer::GetNextStatement(std::istream& input, std::string& statement)
{
    std::string buffer;
    // Starts again as a semicolon in each call, so a DELIMITER line holds only for the piece that
    // ends next.
    std::string delimiter = ";";
    bool quoted = false;
    for (;;)
    {
        if (input.eof())
        {
            const std::string rest = Trim(buffer);
            if (rest.empty())
                return false;
            statement = rest + ";";
            return true;
        }
        std::string line;
        std::getline(input, line);
        if (input.fail() && !input.eof())
            return false;
        // Restores the line feed that getline removed, which keeps a literal over two lines
        // intact.
        line.push_back('\n');

        std::string first;
        std::string second;
        FirstWords(line, first, second);
        if (first == "DELIMITER" || first == "delimiter")
        {
            if (!second.empty())
                delimiter = second;
            continue;
        }
        for (std::size_t i = 0; i < line.size(); ++i)
        {
            buffer.push_back(line[i]);
            if (line[i] == '\'' && !IsEscaped(line, i))
                quoted = !quoted;
            // The buffer must be longer than the delimiter: a lone one at the start gives no empty
            // statement but becomes text of the next piece.
            if (!quoted && buffer.size() > delimiter.size() &&
                buffer.compare(buffer.size() - delimiter.size(), delimiter.size(), delimiter) == 0)
            {
                // The rest of the line after the delimiter is dropped.
                statement = buffer.substr(0, buffer.size() - delimiter.size()) + ";";
                return true;
            }
        }
    }
}

bool SQLServer::CSqlServerStreamTokenizer::GetNextStatement(std::istream& input, std::string& statement)
{
    std::string batch;
    bool quoted = false;
    const std::locale locale;
    while (!input.eof())
    {
        std::string line;
        std::getline(input, line);
        if (input.fail() && !input.eof())
            break;
        std::string trimmed = Trim(line);
        std::size_t apostrophes = 0;
        for (char c : line)
            if (c == '\'')
                ++apostrophes;
        // Only an odd count changes the state: 'it''s' has four apostrophes and leaves it as it
        // was.
        if (apostrophes % 2 == 1)
            quoted = !quoted;
        for (char& c : trimmed)
            c = std::toupper(c, locale);
        if (!quoted && trimmed == "GO")
        {
            if (!batch.empty())
                break;
            continue;
        }
        // The line feed goes in front of each further line. After a closing line feed getline
        // yields one more empty line, so "SELECT 1\n" keeps its end.
        if (!batch.empty())
            batch.push_back('\n');
        batch += line;
    }
    if (batch.empty())
        return false;
    statement = batch;
    return true;
}

}  // namespace Brix::Setup::Common::Database::Framework
