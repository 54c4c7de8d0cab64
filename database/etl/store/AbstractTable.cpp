/*
 * Builds the lookups by name, the combined column queries and the copying of cells on the virtual
 * accessors of a table, so that every kind of table gets them without code of its own. Names are
 * first turned into an index, then passed to the call that takes one. Copying moves codes and
 * never values, so it relies on both tables using the same dictionaries.
 */
#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void AbstractTable::setDictionaryByName(const std::string& name,
                                        const std::shared_ptr<CAbstractDictionary>& dictionary)
{
    // The signed index becomes unsigned here. An implementation of getColumnIndex has to throw for
    // an unknown name, because a -1 would turn into a huge column number.
    setDictionary(static_cast<std::uint64_t>(getColumnIndex(name)), dictionary);
}

std::shared_ptr<CAbstractDictionary>& AbstractTable::getDictionaryByName(const std::string& name,
                                                                         std::uint64_t row)
{
    return getDictionary(static_cast<std::uint64_t>(getColumnIndex(name)), row);
}

ColumnType AbstractTable::getColumnDataType(std::uint64_t column, std::uint64_t row)
{
    return getColumnDescription(column, row).dataType;
}

ColumnSpec AbstractTable::getColumnSpec(std::uint64_t column, std::uint64_t row)
{
    return {getColumnDescription(column, row), getDictionary(column, row)};
}

void CopyCell(AbstractTable& destination, const AbstractTable& source, std::uint64_t sourceColumn,
              std::uint64_t sourceRow, std::uint64_t destinationColumn, std::uint64_t destinationRow)
{
    // Null is asked for first because a null cell answers -1 as its code, which must not be stored
    // as if it were a code.
    if (source.isNullValue(sourceColumn, sourceRow))
        destination.setNullValue0(destinationColumn, destinationRow);
    else
        destination.setSurrogateValue0(destinationColumn, destinationRow,
                                       source.getSurrogateValue(sourceColumn, sourceRow));
}

void CopyRow(AbstractTable& destination, const AbstractTable& source, std::uint64_t sourceRow,
             std::uint64_t destinationRow)
{
    // The source's column count sets the bound, so the destination needs at least as many columns,
    // in the same order.
    for (std::uint64_t column = 0; column < source.getColumnCount(); ++column)
        CopyCell(destination, source, column, sourceRow, column, destinationRow);
}

std::vector<std::string> GetColumnNames(AbstractTable& table)
{
    std::vector<std::string> names;
    for (std::uint64_t column = 0; column < table.getColumnCount(); ++column)
        names.push_back(table.getColumnDescription(column, 0).name);
    return names;
}

std::vector<NamedDictionary> GetNamedDictionaries(AbstractTable& table)
{
    std::vector<NamedDictionary> dictionaries;
    // The entries share ownership of the dictionaries with the table, so values added later
    // through either are seen by both.
    for (std::uint64_t column = 0; column < table.getColumnCount(); ++column)
        dictionaries.push_back({table.getColumnNameFromIndex(column), table.getDictionary(column, 0)});
    return dictionaries;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
