/*
 * Keeps SQL as a list of fragments instead of one string, so that bound values stay recognisable
 * until a bind collector fills in their text. The append calls only add at the end, and ToString
 * joins whatever text the fragments hold at that moment.
 */
#include "database/dbquery/SqlText.h"

namespace Brix::Database::Common::DBQuery
{

const char* DataTypeToString(std::int32_t type)
{
    switch (type)
    {
        case 0:
            return "INVALID";
        case 1:
            return "NULL";
        case 2:
            return "INT8";
        case 3:
            return "INT16";
        case 4:
            return "INT32";
        case 5:
            return "INT64";
        case 7:
            return "BOOL";
        case 8:
            return "DOUBLE";
        case 9:
            return "CHAR";
        case 10:
            return "VARCHAR";
        case 12:
            return "TIMESTAMP";
        // Numbers without a case still give a printable name, which lets error messages be built
        // for any kind.
        default:
            return "UNKNOWN";
    }
}

CSqlText::CSqlText(const std::string& text)
{
    // Skipping the empty string keeps IsEmpty true; AppendText and AppendString add a fragment
    // even for an empty text.
    if (!text.empty())
        m_fragments.emplace_back(text);
}

CSqlText::CSqlText(const SqlFragment& fragment) : m_fragments{fragment} {}

CSqlText& CSqlText::AppendText(const char* text)
{
    m_fragments.emplace_back(std::string(text));
    return *this;
}

CSqlText& CSqlText::AppendString(const std::string& text)
{
    m_fragments.emplace_back(text);
    return *this;
}

CSqlText& CSqlText::AppendChar(char c)
{
    m_fragments.emplace_back(std::string(1, c));
    return *this;
}

CSqlText& CSqlText::AppendSql(const CSqlText& other)
{
    // Copied first, so that appending a text to itself doubles it.
    const std::vector<SqlFragment> copies = other.m_fragments;
    m_fragments.insert(m_fragments.end(), copies.begin(), copies.end());
    return *this;
}

std::string CSqlText::ToString() const
{
    std::string sql;
    // Before its value is filled in, a text such as "a = ", value, " AND b" reads "a =  AND b".
    for (const auto& fragment : m_fragments)
        sql += fragment.text;
    return sql;
}

}  // namespace Brix::Database::Common::DBQuery
