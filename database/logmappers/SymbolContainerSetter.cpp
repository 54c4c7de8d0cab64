/*
 * Makes row functions that put a column's value into a row's symbol container under a given symbol
 * number. The returned functions hold copies of the member pointer and the symbol, so they do not
 * depend on the setter that made them. The container must exist in the row before the call. NULL
 * adds no symbol, which keeps an absent value apart from a stored zero or false; the blob function
 * tests for empty content instead.
 */
#include "database/logmappers/SymbolContainerSetter.h"

#include <algorithm>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

template <class Row>
boost::function<void(Row*, const otl_value<int>&)> CSymbolContainerSetter<Row>::AddSymbolBool(
    Container container, std::int32_t symbol) const
{
    // Positive numbers count as true: 1 and 2 give true, 0 and -1 give false.
    return [container, symbol](Row* row, const otl_value<int>& value)
    {
        if (!value.is_null())
            (row->*container)->AddBool(symbol, value.v > 0);
    };
}

template <class Row>
boost::function<void(Row*, const otl_value<std::string>&)> CSymbolContainerSetter<Row>::AddSymbolBlob(
    Container container, std::int32_t symbol) const
{
    return [container, symbol](Row* row, const otl_value<std::string>& value)
    {
        // The test is on the content, not on NULL: an empty blob adds no symbol, whereas
        // AddSymbolString stores a text that is empty but not NULL.
        if (!value.v.empty())
            (row->*container)->AddBlob(symbol, value.v);
    };
}

template <class Row>
boost::function<void(Row*, const otl_value<double>&)> CSymbolContainerSetter<Row>::AddSymbolDouble(
    Container container, std::int32_t symbol) const
{
    return [container, symbol](Row* row, const otl_value<double>& value)
    {
        if (!value.is_null())
            (row->*container)->AddDouble(symbol, value.v);
    };
}

template <class Row>
boost::function<void(Row*, const otl_value<std::string>&)> CSymbolContainerSetter<Row>::AddSymbolString(
    Container container, std::int32_t symbol) const
{
    return [container, symbol](Row* row, const otl_value<std::string>& value)
    {
        if (!value.is_null())
            (row->*container)->AddString(symbol, value.v);
    };
}

template <class Row>
boost::function<void(Row*, const otl_value<long long>&)> CSymbolContainerSetter<Row>::AddSymbolResource(
    Container container, std::int32_t symbol) const
{
    return [container, symbol](Row* row, const otl_value<long long>& value)
    {
        if (!value.is_null())
            (row->*container)->AddResourceId(symbol, value.v);
    };
}

template <class Row>
boost::function<void(Row*, const otl_value<otl_datetime>&)> CSymbolContainerSetter<Row>::AddSymbolTime(
    Container container, std::int32_t symbol) const
{
    return [container, symbol](Row* row, const otl_value<otl_datetime>& value)
    {
        if (value.is_null())
            return;
        // The fraction of a second is not kept.
        Brix::Common::Logs::ISymbolContainer::UTCTime time;
        // The fields are copied one by one, with no time-zone shift.
        time.set_year(value.v.year);
        time.set_month(value.v.month);
        time.set_day(value.v.day);
        time.set_hour(value.v.hour);
        time.set_minute(value.v.minute);
        time.set_second(value.v.second);
        (row->*container)->AddTime(symbol, time);
    };
}

template <class Row>
boost::function<void(Row*, const otl_value<std::string>&)> CSymbolContainerSetter<Row>::AddSymbolUuid(
    Container container, std::int32_t symbol) const
{
    return [container, symbol](Row* row, const otl_value<std::string>& value)
    {
        Brix::Common::Logs::UuidBytes bytes;
        // The column is taken as raw bytes in their stored order. The length must match exactly: a
        // longer value would make the copy run past the array, and a shorter one would leave bytes
        // unset. Other lengths add no symbol and raise no error.
        if (value.is_null() || value.v.size() != bytes.size())
            return;
        std::copy(value.v.begin(), value.v.end(), bytes.begin());
        (row->*container)->AddUuid(symbol, bytes);
    };
}

template <class Row>
boost::function<void(Row*, const otl_value<long long>&)> CSymbolContainerSetter<Row>::AddSymbolInteger(
    Container container, std::int32_t symbol) const
{
    return [container, symbol](Row* row, const otl_value<long long>& value)
    {
        if (!value.is_null())
            (row->*container)->AddInt64(symbol, value.v);
    };
}

// The bodies are in this file, so another row type needs its own instantiation here.
template class CSymbolContainerSetter<LogRow>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
