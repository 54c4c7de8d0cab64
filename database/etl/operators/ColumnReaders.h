#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/store/Blob.h"

class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// Reads the next value of an open select stream as T and stores its code
/// in the column's dictionary into one cell, or makes the cell null for
/// SQL NULL. Exceptions leave the cell as it was.
template <class T>
class CReaderR
{
public:
    void Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
              std::uint64_t row) const;
};

template <>
void CReaderR<short>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                           std::uint64_t row) const;
template <>
void CReaderR<int>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                         std::uint64_t row) const;
template <>
void CReaderR<long>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                          std::uint64_t row) const;
template <>
void CReaderR<double>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                            std::uint64_t row) const;
template <>
void CReaderR<std::string>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                                 std::uint64_t row) const;
template <>
void CReaderR<boost::uuids::uuid>::Read(otl_nocommit_stream& stream, AbstractTable& table,
                                        std::uint64_t column, std::uint64_t row) const;
template <>
void CReaderR<boost::posix_time::ptime>::Read(otl_nocommit_stream& stream, AbstractTable& table,
                                              std::uint64_t column, std::uint64_t row) const;

/// Long binary values are read piece by piece, each at most the piece size.
template <>
class CReaderR<brix_blob_t>
{
public:
    explicit CReaderR(std::int32_t pieceSize) : m_pieceSize(pieceSize > 0 ? pieceSize : 1) {}
    void Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
              std::uint64_t row) const;

private:
    std::int32_t m_pieceSize;
};

/// A reader bound to its read operation.
using ColumnReader = std::function<void(otl_nocommit_stream&, AbstractTable&, std::uint64_t, std::uint64_t)>;

/// The reader of every variable type code a scan reads: 6 short, 4 int, 20
/// bigint, 1 text, 23 raw (16-byte UUID), 8 timestamp, 2 double and 10 long
/// raw with the piece size.
std::unordered_map<std::int32_t, ColumnReader> MakeColumnReaders(std::int32_t blobPieceSize);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
