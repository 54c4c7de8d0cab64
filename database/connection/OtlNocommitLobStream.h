#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/odbc/OtlStream.h"

namespace boost::uuids
{
struct uuid;
}
namespace boost::posix_time
{
class ptime;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The statement stream of every SQL statement the server runs. Adds to the
/// non-committing stream: UTF-8 text against the driver's UTF-16 (only the
/// Basic Multilingual Plane reaches the database: 4-byte characters are
/// written as "*", surrogates read as "*"), byte vectors and text as binary
/// values with long values read piecewise, identifiers as 16 raw bytes in
/// text order, flags as 0/1 integers, time points as whole-second
/// timestamps, and a maximum size of long values that it sets on the
/// connection for its lifetime.
///
/// Streams opened one inside another on one connection must be destroyed in
/// reverse order, so that each puts back the size it found.
class COtlNocommitLobStream : public otl_nocommit_stream
{
public:
    COtlNocommitLobStream(int streamBufferSize, const char* sql, otl_connect& connection,
                          bool lob_stream_mode, int maxLongSize,
                          otl_result_mode resultMode = otl_result_mode::cached);
    ~COtlNocommitLobStream() override;

    using otl_nocommit_stream::operator<<;
    using otl_nocommit_stream::operator>>;

    COtlNocommitLobStream& operator<<(const std::string& text);
    COtlNocommitLobStream& operator<<(const char* text) { return *this << std::string(text); }
    COtlNocommitLobStream& operator<<(const std::vector<std::uint8_t>& bytes);
    COtlNocommitLobStream& operator<<(const boost::uuids::uuid& id);
    COtlNocommitLobStream& operator<<(bool flag);
    COtlNocommitLobStream& operator<<(const boost::posix_time::ptime& time);

    COtlNocommitLobStream& operator>>(std::string& text);
    COtlNocommitLobStream& operator>>(std::vector<std::uint8_t>& bytes);
    COtlNocommitLobStream& operator>>(boost::uuids::uuid& id);
    COtlNocommitLobStream& operator>>(bool& flag);

private:
    template <class Target>
    void BoundedBinaryRead(Target& target);
    template <class Target>
    void PiecewiseRead(Target& target);
    /// Reads a binary or long binary value of `type` into `target`; false
    /// for any other type. `targetName` names the target in the error for a
    /// long text value.
    template <class Target>
    bool ReadBinary(int type, Target& target, const char* targetName);
    void WriteBinary(const void* data, std::size_t size);

    std::int32_t m_maxLongSize;
    std::int32_t m_previousMaxLongSize = 0;
    otl_connect* m_connection;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
