/*
 * Keeps the mapping between column names and positions for tables that are put together from
 * others, and rejects every attempt to write through them. The constructor fills one map from name
 * to position, and the column count and both lookups are answered from it. The class name passed
 * in goes into the error texts.
 */
#include "database/etl/store/CompositeTable.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CCompositeTable::CCompositeTable(const char* className, const std::vector<std::string>& names)
    : m_className(className)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        m_names[names[i]] = i;
}

void CCompositeTable::setDictionary(std::uint64_t, const std::shared_ptr<CAbstractDictionary>&)
{
    // Codes mean something only with their dictionary, and the cells belong to the parts, so
    // changes have to be made there.
    throw std::runtime_error(std::string(m_className) + "::setDictionary(): cannot set dictionary.");
}

void CCompositeTable::setSurrogateValue0(std::uint64_t, std::uint64_t, std::int32_t)
{
    throw std::runtime_error(std::string(m_className) +
                             "::setSurrogateValue0(): cannot set surrogate value.");
}

void CCompositeTable::setNullValue0(std::uint64_t, std::uint64_t)
{
    throw std::runtime_error(std::string(m_className) + "::setNullValue0(): cannot set null value.");
}

std::uint64_t CCompositeTable::getColumnCount() const
{
    return m_names.size();
}

std::int32_t CCompositeTable::getColumnIndex(const std::string& name) const
{
    const auto found = m_names.find(name);
    if (found == m_names.end())
        throw std::runtime_error(std::string(m_className) +
                                 ":getColumnIndex(): Cannot find column with name '" + name + "'.");
    return static_cast<std::int32_t>(found->second);
}

std::string CCompositeTable::getColumnNameFromIndex(std::uint64_t column) const
{
    // The map is ordered by name, so finding a position means walking through it. A position that
    // no name maps to ends in the exception below.
    for (const auto& [name, index] : m_names)
        if (index == column)
            return name;
    throw std::runtime_error(std::string(m_className) +
                             "::getColumnNameFromIndex() Cannot find columnIndex " + std::to_string(column));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
