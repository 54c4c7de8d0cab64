/*
 * Builds the page statements for threat events and turns each fetched row into a ThreatEventRow.
 * Both engines share one column list, and its order is the order in which ReadThreatEventRow must
 * take the values, since the stream hands them out by position. Hash texts go through the reader's
 * one dictionary, so equal texts on different pages get the same code.
 */
#include "database/cleanup/ThreatEventRowReader.h"

#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

namespace
{

constexpr const char* kColumns =
    "sourceuuid_id, product, description, cause_sk, action, severity, action_details, scanner, object_type, "
    "circumstances, user_sk, hash, hour1, CSN, count_of_resolved, count_of_unresolved, count_of_handled, "
    "count_of_unhandled FROM fact_fe_threat_event WHERE CSN > %2% ORDER BY CSN";

// Reads a nullable column of the field's width; NULL sets the flag bit.
template <class Field>
void ReadColumn(otl_nocommit_stream& stream, Field& field, ThreatEventRow& row, int flag)
{
    using Wide = std::conditional_t<sizeof(Field) == 4, int, long long>;
    // Flag n lands in byte n / 8, bit n % 8: flag 10 sets bit 2 of the second byte.
    otl_value<Wide> value;
    stream >> value;
    if (value.is_null())
        row.nullFlags[flag / 8] |= static_cast<std::uint8_t>(1U << (flag % 8));
    else
        field = static_cast<Field>(value.v);
}

}  // namespace

CThreatEventRowReader::CThreatEventRowReader()
    : m_selectMySql(std::string("SELECT ") + kColumns + " LIMIT %1%"),
      m_selectMsSql(std::string("SELECT TOP %1% ") + kColumns)
{
}

void CThreatEventRowReader::ReadThreatEventRow(otl_nocommit_stream& stream, ThreatEventRow& row)
{
    ReadColumn(stream, row.sourceUuidId, row, 0);
    ReadColumn(stream, row.product, row, 1);
    ReadColumn(stream, row.description, row, 2);
    ReadColumn(stream, row.causeSk, row, 3);
    ReadColumn(stream, row.action, row, 4);
    ReadColumn(stream, row.severity, row, 5);
    ReadColumn(stream, row.actionDetails, row, 6);
    ReadColumn(stream, row.scanner, row, 7);
    ReadColumn(stream, row.objectType, row, 8);
    ReadColumn(stream, row.circumstances, row, 9);
    ReadColumn(stream, row.userSk, row, 10);
    std::string hash;
    stream >> hash;
    // The hash is flag 11, so byte 1, bit 3. A NULL hash is not encoded and takes no dictionary
    // entry.
    if (stream.is_null())
        row.nullFlags[1] |= 1U << 3;
    else
        row.hashId = m_hashDictionary.Encode(hash);
    ReadColumn(stream, row.hour1, row, 12);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
