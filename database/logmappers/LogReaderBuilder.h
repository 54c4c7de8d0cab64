#pragma once

#include <memory>

#include "database/logmappers/SelectObjectSerializable.h"
#include "database/logreaders/LogReaderCatalogue.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// Builds the read selects of the generated log types from their catalogue
/// entries, one shape per class and kind:
/// - every select reads the fact table as "A"; a status log type's current
///   rows have is_history 0, its history log type's rows 1, an event table has
///   no such term;
/// - read data and read by primary: "A.sequence_no", for a status log type
///   "KF.keyframe_no" with the key-frame join, the data columns, then each
///   dimension join with its value column;
/// - read row length: the same rows with the length of every value in place
///   of the value ("A.CSN" stays a value), a status log type's key frame last;
/// - read state by UUID (status only): without "A.DeltaAction" and the key
///   frame, joined to the static object of the UUID;
/// - read data and read row length read above ":p1" in CSN order, at most
///   ":p2" rows; read by primary the row whose CSN is ":p1";
/// - top offset: the highest CSN.
/// Thread-safe: each call builds a new object.
class CLogReaderBuilder
{
public:
    using RowCreator = CSelectObjectSerializable::RowCreator;

    /// The select of one kind (one LogReaderKind bit) for the entry. Throws
    /// std::invalid_argument for a kind the entry does not have.
    static std::shared_ptr<CSelectObjectSerializable> Build(const LogReaderEntry& entry, LogReaderKind kind,
                                                            RowCreator creator);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
