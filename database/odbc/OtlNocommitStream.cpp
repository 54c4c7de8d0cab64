/*
 * Moves std::string values in and out of a stream, choosing the conversion from the descriptor of
 * the next variable or column. Character data is converted between UTF-8 and the UTF-16 of the
 * primitive calls, while short binary data passes as plain bytes. Other types raise
 * std::runtime_error before anything is written or read. The constructors of the long-string
 * buffer used for binary reads are here too.
 */
#include <stdexcept>

#include "database/odbc/OtlStream.h"
#include "database/odbc/TextConversion.h"

namespace Odbc = Brix::Database::Common::DAL::OdbcOtl;

// The owned buffer has one zeroed byte beyond buf_size, so v points at real storage even when a
// size of -5 is clamped to 0.
otl_long_string::otl_long_string(int bufferSize, int inputLength)
    : length(inputLength),
      buf_size(bufferSize < 0 ? 0 : bufferSize),
      m_own(static_cast<std::size_t>(buf_size) + 1, 0)
{
    v = m_own.data();
}

// Nothing is allocated here: v is the caller's memory, which has to outlive this object and hold
// bufferSize bytes.
otl_long_string::otl_long_string(void* externalBuffer, int bufferSize, int inputLength)
    : v(static_cast<unsigned char*>(externalBuffer)),
      length(inputLength),
      buf_size(bufferSize < 0 ? 0 : bufferSize)
{
}

otl_nocommit_stream& otl_nocommit_stream::operator<<(const std::string& text)
{
    // Describing does not move the stream on, so the write below still fills this same variable.
    const otl_var_desc* desc = describe_next_in_var();
    if (desc == nullptr)
        throw std::runtime_error(
            "otl_nocommit_stream: Failed to get the descriptor of the next IN variable.");
    switch (desc->ftype)
    {
        case otl_var_char:
        case otl_var_varchar_long:
        {
            const std::u16string units = Odbc::Utf8ToUtf16(text);
            // The count is in UTF-16 units, not in bytes of the UTF-8 text.
            write_unicode(units.data(), static_cast<long long>(units.size()));
            break;
        }
        case otl_var_raw:
            write_bytes(text.data(), static_cast<long long>(text.size()));
            break;
        default:
            throw std::runtime_error("otl_nocommit_stream (write): Not supported data type: " +
                                     std::to_string(desc->ftype));
    }
    return *this;
}

otl_nocommit_stream& otl_nocommit_stream::operator>>(std::string& text)
{
    const otl_var_desc* desc = describe_next_out_var();
    if (desc == nullptr)
        throw std::runtime_error(
            "otl_nocommit_stream: Failed to get the descriptor of the next OUT variable.");
    switch (desc->ftype)
    {
        case otl_var_char:
        case otl_var_varchar_long:
        {
            std::u16string units;
            if (read_unicode(units))
                text = Odbc::Utf16ToUtf8(units.data(), units.size());
            break;
        }
        case otl_var_raw:
        {
            // Short binary values are read up to the default long size.
            otl_long_string bytes(32760);
            // Tested before the read so that text keeps its old value at the end of the data.
            if (eof() != 0)
                break;
            read_long_string(bytes);
            text.assign(reinterpret_cast<const char*>(bytes.v), static_cast<std::size_t>(bytes.len()));
            break;
        }
        default:
            throw std::runtime_error("otl_nocommit_stream (read): Not supported data type: " +
                                     std::to_string(desc->ftype));
    }
    return *this;
}
