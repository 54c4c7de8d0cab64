/*
 * Turns column values into text through one named conversion per kind of value, with the
 * ValueToText overloads on top as a single spelling that templates can call for any column type.
 * Numbers are formatted directly, while uuids and time points go through a stream. Conversions
 * that return a bool fill a destination, and TextOrThrow turns a false from them into an
 * exception.
 */
#include "database/etl/store/TextForms.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

template <class T>
bool StreamToText(const T& value, std::string& destination)
{
    std::ostringstream stream;
    // The process-wide locale must not leak into the text, so the stream gets the classic one.
    stream.imbue(std::locale::classic());
    stream << value;
    if (stream.fail())
        return false;
    destination = stream.str();
    return true;
}

template <class T>
std::string TextOrThrow(bool (*convert)(const T&, std::string&), const T& value)
{
    std::string text;
    if (!convert(value, text))
        throw boost::bad_lexical_cast(typeid(T), typeid(std::string));
    return text;
}

}  // namespace

std::string IntToText(std::int32_t value)
{
    return std::to_string(value);
}

std::string Int64ToText(std::int64_t value)
{
    return std::to_string(value);
}

std::string DoubleToText(double value)
{
    // The longest finite double needs a sign, 309 digits, the point and six decimals: 317
    // characters plus the terminator, which fits.
    char buffer[328];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

bool UuidToText(const boost::uuids::uuid& value, std::string& destination)
{
    return StreamToText(value, destination);
}

bool PtimeToText(const boost::posix_time::ptime& value, std::string& destination)
{
    return StreamToText(value, destination);
}

bool BlobToText(const brix_blob_t& value, std::string& destination)
{
    // Copied by range, so zero bytes are kept and do not end the text.
    destination.assign(value.begin(), value.end());
    return true;
}

std::string ValueToText(std::int16_t value)
{
    return IntToText(value);
}

std::string ValueToText(std::int32_t value)
{
    return IntToText(value);
}

std::string ValueToText(std::int64_t value)
{
    return Int64ToText(value);
}

std::string ValueToText(double value)
{
    return DoubleToText(value);
}

std::string ValueToText(const std::string& value)
{
    return value;
}

std::string ValueToText(const boost::uuids::uuid& value)
{
    return TextOrThrow(&UuidToText, value);
}

std::string ValueToText(const boost::posix_time::ptime& value)
{
    return TextOrThrow(&PtimeToText, value);
}

std::string ValueToText(const brix_blob_t& value)
{
    return TextOrThrow(&BlobToText, value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
