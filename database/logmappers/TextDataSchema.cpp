/*
 * Answers each select request with an exception and carries only a text. The get methods all end
 * in one helper that joins a message with the log type's number, so callers can tell from the
 * message which kind of select was asked for. None of them touches the transaction or the row
 * vector. The text takes no part in this; it matters only when a schema is written out or built
 * again.
 */
#include "database/logmappers/TextDataSchema.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// Marked noreturn because the select methods end in this call and have no return statement,
// although they return a pair. It must keep throwing on every path.
[[noreturn]] void NoFactory(const char* what, std::int32_t logType)
{
    // The number follows the text directly, so each message passed in has to end with its own
    // separator: log type 7 gives "Cannot find read data factory for logtype: 7".
    throw std::runtime_error(std::string(what) + std::to_string(logType));
}

}  // namespace

IReadDataSchema::SelectAndStream CTextDataSchema::GetReadSelectObject(CTransaction&, std::int32_t logType,
                                                                      std::int64_t, std::int64_t,
                                                                      std::vector<LogRow>&)
{
    NoFactory("Cannot find read data factory for logtype: ", logType);
}

IReadDataSchema::SelectAndStream CTextDataSchema::GetReadRowLengthSelectObject(CTransaction&,
                                                                               std::int32_t logType,
                                                                               std::int64_t, std::int64_t,
                                                                               std::vector<LogRow>&)
{
    NoFactory("Cannot find read data size factory for logtype: ", logType);
}

IReadDataSchema::SelectAndStream CTextDataSchema::GetReadByPrimarySelectObject(CTransaction&,
                                                                               std::int32_t logType,
                                                                               std::int64_t,
                                                                               std::vector<LogRow>&)
{
    NoFactory("Cannot find read by primary data factory for logtype: ", logType);
}

IReadDataSchema::SelectAndStream CTextDataSchema::GetReadStateByUuidSelectObject(CTransaction&,
                                                                                 std::int32_t logType,
                                                                                 const std::string&,
                                                                                 std::vector<LogRow>&)
{
    NoFactory("Cannot find read state by uuid data factory for logtype: ", logType);
}

IReadDataSchema::SelectAndStream CTextDataSchema::GetTopOffsetSelectObject(CTransaction&,
                                                                           std::int32_t logType,
                                                                           std::vector<LogRow>&)
{
    NoFactory("Cannot find read top offset factory for logtype: ", logType);
}

// Works as a factory on an existing object: the new schema depends on the argument alone, and this
// object's own text is neither read nor changed. The text is not parsed, so an empty or malformed
// one is accepted here too.
std::shared_ptr<IReadDataSchema> CTextDataSchema::FromText(const std::string& text) const
{
    return std::make_shared<CTextDataSchema>(text);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
