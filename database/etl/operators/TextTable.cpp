/*
 * Writes a framed text table to a stream, one cell at a time. All columns must be defined before
 * PrintHeader, since their widths set the length of the rules, and PrintCell then keeps track of
 * the position within the row by itself.
 */
#include "database/etl/operators/TextTable.h"

#include <iomanip>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CTextTable::CTextTable(std::ostream& stream, std::string separator)
    : m_stream(stream), m_separator(std::move(separator))
{
}

void CTextTable::DefineColumn(const std::string& label, std::int32_t width)
{
    if (width < 4)
        throw std::invalid_argument("Column size has to be >= 4");
    m_headers.push_back(label);
    m_widths.push_back(width);
    m_total += width + static_cast<std::int64_t>(m_separator.size());
}

void CTextTable::PrintRule()
{
    // m_total counts a separator for every column, one more than is printed. Widths 4 and 6 with
    // "|" give 12, hence 11 dashes over 4 + 1 + 6 characters.
    m_stream << '+' << std::string(static_cast<std::size_t>(m_total > 0 ? m_total - 1 : 0), '-') << "+\n";
}

void CTextTable::PrintHeader()
{
    PrintRule();
    m_stream << '|';
    for (std::size_t i = 0; i < m_headers.size(); ++i)
    {
        if (i != 0)
            m_stream << m_separator;
        // setw pads but never shortens, so a long label is cut first.
        m_stream << std::setw(m_widths[i]) << m_headers[i].substr(0, static_cast<std::size_t>(m_widths[i]));
    }
    m_stream << "|\n";
    PrintRule();
}

// Needs at least one defined column. Text longer than its column is printed in full.
void CTextTable::PrintCell(const std::string& text)
{
    if (m_column == 0)
        m_stream << '|';
    m_stream << std::setw(m_widths[m_column]) << text;
    if (m_column + 1 == m_widths.size())
    {
        m_stream << "|\n";
        ++m_rows;
        m_column = 0;
    }
    else
    {
        m_stream << m_separator;
        ++m_column;
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
