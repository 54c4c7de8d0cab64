/*
 * Answers a certificate report request straight from the database. The request's used symbols
 * decide the path: the revoked serial number on its own is read from the revocation list, while
 * other requests run one select over the whole column table and then pick the wanted columns from
 * its rows. Cell texts pass through AddValue, which turns them into the value kind of their
 * column. Messages of another type get a null answer, and report requests outside the expected
 * shape throw.
 */
#include "security/tests/CertificateReportResponder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"
#include "messages/catalogue/Reports.h"

namespace Brix::Testing
{

namespace
{

namespace Reports = Brix::Common::DataDefinition::Reports;
using Column = Reports::Report::Data::Column;

// 602 has no entry in kCertificateColumns, so it is served by the revocation list branch alone;
// 603 is both a column and the one symbol a filter may name.
constexpr int kRevokedSerialNumber = 602;
constexpr int kProduct = 603;

// The certificates data source's columns: symbol, the select's expression
// and the report's value kind.
struct SourceColumn
{
    int symbol;
    const char* expression;
    Column::Type type;
};
// The order here is the order of the select list and so of the cells in a row. The expressions use
// the aliases c and p, which must match the FROM clause in AnswerCertificateReport.
const SourceColumn kCertificateColumns[] = {
    {593, "HEX(c.certificate_uuid)", Column::COL_UUID},
    {587, "c.certificate_comment", Column::COL_STRING},
    {607, "c.certificate_subject", Column::COL_STRING},
    {599, "c.certificate_issuer", Column::COL_STRING},
    {601, "c.certificate_serial_number", Column::COL_STRING},
    {596, "c.valid_from", Column::COL_TIME_DATE},
    {598, "c.valid_to", Column::COL_TIME_DATE},
    {603, "c.certificate_product", Column::COL_STRING},
    {604, "c.certificate_host", Column::COL_STRING},
    {2548, "p.is_present", Column::COL_BOOL},
};

// Puts a dash before digits 8, 12, 16 and 20 and lowers the case:
// "00000000000000000057000000000301" becomes "00000000-0000-0000-0057-000000000301". Empty text
// stays empty.
std::string UuidText(const std::string& hex)
{
    std::string text;
    for (std::size_t i = 0; i < hex.size(); ++i)
    {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
    }
    return text;
}

void AddValue(Column& column, Column::Type type, const std::string& value)
{
    // The text "NULL" counts as no value, yet a value is still added below: an empty string or
    // UUID, false, or a date of zeros. Skipping it would shift the later rows of this column
    // against the other columns.
    const std::string text = value == "NULL" ? std::string() : value;
    switch (type)
    {
        case Column::COL_UUID:
            column.add_val_uuid()->set_uuid(UuidText(text));
            break;
        case Column::COL_BOOL:
            column.add_val_bool()->set_value(text == "1");
            break;
        case Column::COL_TIME_DATE:
        {
            // The zeros stay wherever the text ends early, so empty text gives a date of all
            // zeros. %d reads decimal, so "08" is 8, and fractions after the seconds are ignored.
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
            std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
            auto* time = column.add_val_time_date();
            time->set_year(year);
            time->set_month(month);
            time->set_day(day);
            time->set_hour(hour);
            time->set_minute(minute);
            time->set_second(second);
            break;
        }
        default:
            column.add_val_string(text);
            break;
    }
}

std::vector<ResultRow> Rows(const std::string& connectionString, const std::string& sql)
{
    // Each call opens its own connection, with auto-commit off since only selects run here, and
    // collects the rows before logging off.
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    auto rows = ResultRows(connection, sql);
    connection.logoff();
    return rows;
}

// Whether the row passes the template's equality filters on the product.
bool PassesFilters(const Reports::ReportTemplate& reportTemplate, const std::string& product)
{
    // Filters combine with "and", the values inside one filter with "or". No filter lets each row
    // pass; a filter without values passes none. Products are compared as text, exactly as the
    // select returned them.
    for (const auto& filter : reportTemplate.data().filter())
    {
        if (filter.symbol_id() != kProduct)
            throw std::runtime_error("certificate report: filter on an unexpected symbol");
        const auto& wanted = filter.operand().val_string();
        if (std::find(wanted.begin(), wanted.end(), product) == wanted.end())
            return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<Brix::Common::Kernel::IMessage> AnswerCertificateReport(
    const std::string& connectionString, const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    const auto request =
        std::dynamic_pointer_cast<Brix::Common::Message::Reports::CGenerateReportRequest>(message);
    if (!request)
        return nullptr;
    // A sent request is read only: read through the const view.
    const auto& reportTemplate = std::as_const(*request).GetReportTemplate();
    if (reportTemplate.data().query_usage_definition_id() != 10)
        throw std::runtime_error("certificate report: unexpected query usage definition");

    const auto& used = reportTemplate.data().used_symbol();
    auto response = std::make_shared<Brix::Common::Message::Reports::CGenerateReportResponse>();
    response->SetRequestId(request->GetRequestId());
    auto& data = *response->GetReport().mutable_data();

    // Only a request for this symbol alone comes here. Together with other symbols, 602 falls
    // through to the loop below and throws as an unknown symbol.
    if (used.size() == 1 && used[0].symbol_id() == kRevokedSerialNumber)
    {
        auto& column = *data.add_columns();
        column.mutable_header()->set_column_id(used[0].column_id());
        column.mutable_header()->set_symbol_id(kRevokedSerialNumber);
        column.mutable_header()->set_type(Column::COL_STRING);
        for (const auto& row : Rows(connectionString,
                                    "SELECT certificate_serial_number FROM tbl_certificate_revocation_list "
                                    "WHERE removed = 0 ORDER BY revocation_id"))
            AddValue(column, Column::COL_STRING, row[0]);
        return response;
    }

    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < std::size(kCertificateColumns); ++i)
        sql += std::string(i ? ", " : "") + kCertificateColumns[i].expression;
    sql +=
        " FROM tbl_certificates c JOIN vw_certificates_authority_is_present p"
        " ON p.certificate_id = c.certificate_id ORDER BY c.certificate_id";
    const auto rows = Rows(connectionString, sql);

    // Maps a symbol to its cell index in a row, for example 603 to 7. The product must stay in the
    // table: operator[] would insert index 0 for a missing key, and the filter would then compare
    // the UUID cell.
    std::map<int, std::size_t> position;
    for (std::size_t i = 0; i < std::size(kCertificateColumns); ++i)
        position[kCertificateColumns[i].symbol] = i;
    for (const auto& symbol : used)
    {
        const auto found = position.find(symbol.symbol_id());
        if (found == position.end())
            throw std::runtime_error("certificate report: unknown symbol " +
                                     std::to_string(symbol.symbol_id()));
        const SourceColumn& source = kCertificateColumns[found->second];
        auto& column = *data.add_columns();
        column.mutable_header()->set_column_id(symbol.column_id());
        column.mutable_header()->set_symbol_id(source.symbol);
        column.mutable_header()->set_type(source.type);
        // The filter reads the product cell even if the product is not among the used symbols. It
        // drops the same rows for each column, so the n-th values of the columns belong to one
        // certificate.
        for (const auto& row : rows)
            if (PassesFilters(reportTemplate, row[position[kProduct]]))
                AddValue(column, source.type, row[found->second]);
    }
    return response;
}

}  // namespace Brix::Testing
