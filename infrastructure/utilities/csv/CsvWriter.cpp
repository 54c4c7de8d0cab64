/*
 * Builds separated text in a string stream, one field at a time. Each write method first calls
 * BeginField, which settles what the previous calls left due, then appends its value and raises
 * the field count. EndRecord only sets a flag; the line end and the filling of a short record wait
 * until another field arrives, so the text never ends in a line break of its own. The first record
 * that has fields fixes the width for all later ones until Clear.
 */
#include "infrastructure/utilities/csv/CsvWriter.h"

#include <fmt/format.h>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdlib>
#include <stdexcept>

namespace Brix::Common::Library
{

namespace
{

// Independent of the locale and defined for negative char values, unlike std::isspace, so UTF-8
// bytes can be passed directly.
bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

CCsvWriter::CCsvWriter(char separator, bool writeBom) : m_writeBom(writeBom), m_separator(separator)
{
    if (separator != '\t' && separator != ',' && separator != ';' && separator != '|')
        throw std::runtime_error("CCsvWriter: The provided field separator is not supported.");
    Clear();
}

void CCsvWriter::Clear()
{
    m_recordEndPending = false;
    m_fieldsPerRecord = 0;
    m_fieldCount = 0;
    m_stream.str(std::string());
    // str() replaces the text but leaves the stream's error flags, so they are reset separately.
    m_stream.clear();
    if (m_writeBom)
        m_stream << "\xEF\xBB\xBF";
}

void CCsvWriter::EndRecord()
{
    if (m_fieldsPerRecord == 0 && m_fieldCount != 0)
        m_fieldsPerRecord = m_fieldCount;
    m_recordEndPending = true;
}

void CCsvWriter::BeginField()
{
    if (m_recordEndPending)
    {
        // No record has had a field yet, so the pending end is dropped and leaves no blank line.
        if (m_fieldsPerRecord == 0)
            m_recordEndPending = false;
        else
        {
            // Fills a short record up to the fixed width. With width 3 and one field "c" written,
            // two separators follow, giving "c;;".
            for (; m_fieldCount < m_fieldsPerRecord; ++m_fieldCount)
            {
                if (m_fieldCount != 0)
                    m_stream << m_separator;
            }
            m_stream << '\n';
            m_fieldCount = 0;
            m_recordEndPending = false;
        }
    }
    if (m_fieldsPerRecord != 0 && m_fieldCount >= m_fieldsPerRecord)
        throw std::runtime_error("CCsvWriter: It is not allowed to write more fields to the current record.");
    if (m_fieldCount != 0)
        m_stream << m_separator;
}

void CCsvWriter::WriteField(int64_t value)
{
    BeginField();
    m_stream << value;
    ++m_fieldCount;
}

void CCsvWriter::WriteField(double value)
{
    BeginField();
    // The stream's default format keeps six significant digits, so 1234567.0 becomes 1.23457e+06.
    m_stream << value;
    ++m_fieldCount;
}

void CCsvWriter::WriteBool(int value)
{
    BeginField();
    m_stream << (value ? '1' : '0');
    ++m_fieldCount;
}

void CCsvWriter::WriteField(const std::string& text)
{
    BeginField();
    if (!text.empty())
    {
        const char first = text.front();
        const bool formulaStart = first == '+' || first == '-' || first == '=' || first == '@';
        bool needsQuotes = IsAsciiSpace(first) || IsAsciiSpace(text.back());
        for (char c : text)
        {
            if (c == '"' || c == '\n' || c == '\r' || c == m_separator)
                needsQuotes = true;
        }
        // A formula start takes precedence over ordinary quoting. The outer quote encloses the
        // cell and the other two are one escaped quote, so =1+2 is written as """=1+2""" and a CSV
        // reader gets "=1+2" with quotes around it.
        const char* quote = formulaStart ? "\"\"\"" : needsQuotes ? "\"" : "";
        m_stream << quote;
        for (char c : text)
        {
            if (c == '"')
                m_stream << '"';
            m_stream << c;
        }
        m_stream << quote;
    }
    ++m_fieldCount;
}

void CCsvWriter::WriteTime(const ::Brix::Common::DataDefinition::Common::UTCTime& time, int offsetMinutes)
{
    BeginField();
    const boost::gregorian::date date(static_cast<unsigned short>(time.year()),
                                      static_cast<unsigned short>(time.month()),
                                      static_cast<unsigned short>(time.day()));
    const int64_t hour = time.hour(), minute = time.minute(), second = time.second();
    int64_t seconds = hour * 3600 + minute * 60 + second;
    // One negative part makes the whole time of day negative, with the sizes added up: hour -1 and
    // minute 30 give -(3600 + 1800) = -5400 seconds, not -1800.
    if (hour < 0 || minute < 0 || second < 0)
        seconds = -(std::llabs(hour) * 3600 + std::llabs(minute) * 60 + std::llabs(second));
    const boost::posix_time::ptime point = boost::posix_time::ptime(date) +
                                           boost::posix_time::seconds(seconds) +
                                           boost::posix_time::minutes(offsetMinutes);
    // The shifted point must again be a valid calendar day.
    const auto day = point.date().year_month_day();
    const boost::gregorian::date shifted(static_cast<unsigned short>(day.year), day.month, day.day);
    const auto clock = point.time_of_day();
    // Presence decides, not the value: an hour set to 0 still gives the long form. A bare date is
    // shifted as well, from midnight, so an offset of -60 yields the previous day.
    if (time.has_hour() || time.has_minute() || time.has_second())
        m_stream << fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", static_cast<int>(shifted.year()),
                                static_cast<int>(shifted.month()), static_cast<int>(shifted.day()),
                                clock.hours(), clock.minutes(), clock.seconds());
    else
        m_stream << fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(shifted.year()),
                                static_cast<int>(shifted.month()), static_cast<int>(shifted.day()));
    ++m_fieldCount;
}

void CCsvWriter::GetContent(std::string& content) const
{
    // The width stays 0 until a record with fields has ended, which also hides a lone byte-order
    // mark. After that, fields of a record still open are included.
    content = m_fieldsPerRecord == 0 ? std::string() : m_stream.str();
}

}  // namespace Brix::Common::Library
