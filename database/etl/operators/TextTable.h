#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A framed text table written cell by cell: right-aligned cells of fixed
/// widths between bars, rules of plus and minus signs.
class CTextTable
{
public:
    CTextTable(std::ostream& stream, std::string separator);

    /// Throws std::invalid_argument "Column size has to be >= 4" below 4.
    void DefineColumn(const std::string& label, std::int32_t width);
    void PrintRule();
    void PrintHeader();
    void PrintCell(const std::string& text);
    void PrintFooter() { PrintRule(); }

private:
    std::ostream& m_stream;
    std::vector<std::string> m_headers;
    std::vector<std::int32_t> m_widths;
    std::string m_separator;
    std::int64_t m_total = 0;
    std::size_t m_column = 0;
    std::uint64_t m_rows = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
