#pragma once
// Records of fields as comma-separated text in memory. Cells that a
// spreadsheet would take for a formula are wrapped in three quotes, so they
// read as text. One thread per writer.

#include <cstdint>
#include <sstream>
#include <string>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Common::Library
{

class CCsvWriter
{
public:
    /// Accepts tab, ",", ";" and "|"; throws std::runtime_error otherwise.
    CCsvWriter(char separator, bool writeBom);

    /// Empties the text (writing the UTF-8 byte-order mark when asked).
    void Clear();
    /// Ends the record; its line end is written by the next field.
    void EndRecord();
    void WriteField(int64_t value);
    void WriteField(double value);
    void WriteField(const std::string& text);
    void WriteField(const char* text) { WriteField(std::string(text)); }
    void WriteBool(int value);
    /// The time shifted by `offsetMinutes`, as "YYYY-MM-DD hh:mm:ss" when it
    /// has an hour, minute or second, else "YYYY-MM-DD". Throws the calendar's
    /// std::out_of_range errors for an invalid date or a year outside
    /// 1400-9999.
    void WriteTime(const ::Brix::Common::DataDefinition::Common::UTCTime& time, int offsetMinutes);
    /// The text; empty while no record with a field has ended.
    void GetContent(std::string& content) const;

protected:
    /// Line end and separators due before the next field.
    void BeginField();

    bool m_writeBom;
    bool m_recordEndPending = false;
    std::ostringstream m_stream;
    uint32_t m_fieldsPerRecord = 0;
    uint32_t m_fieldCount = 0;
    char m_separator;
};

}  // namespace Brix::Common::Library
