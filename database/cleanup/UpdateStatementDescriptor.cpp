/*
 * Renders a joined UPDATE as text: the SET list, the joins and the WHERE part are built the same
 * way for both engines, and only the final assembly puts them in a different order.
 */
#include "database/cleanup/UpdateStatementDescriptor.h"

#include <boost/format.hpp>

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

std::string BuildUpdateFromJoinStatement(const CUpdateStatementDescriptor& descriptor,
                                         DatabaseType databaseType)
{
    if (databaseType != DatabaseType::MySQL && databaseType != DatabaseType::MSSQL)
        throw std::runtime_error("Unknown db type");

    std::string set;
    for (std::size_t k = 0; k < descriptor.assignments.size(); ++k)
        set += (k > 0 ? ", " : "") + descriptor.assignments[k].column + "=" + descriptor.assignments[k].value;

    std::string joins;
    // Joins keep the order of the vector, so a later ON condition can refer to an earlier join's
    // alias.
    for (const CUpdateStatementDescriptor::Join& join : descriptor.joins)
        joins += (boost::format(join.inner ? " JOIN %1% AS %2% ON %3%" : " LEFT JOIN %1% AS %2% ON %3%") %
                  *join.table % *join.alias % (join.on ? join.on->ToString() : std::string()))
                     .str();

    const std::string where = descriptor.where ? " WHERE " + descriptor.where->ToString() : std::string();
    // Dereferenced unchecked, like each join's table and alias above: the caller must have set all
    // of these pointers.
    const std::string& table = *descriptor.table;
    const std::string& alias = *descriptor.alias;
    if (databaseType == DatabaseType::MSSQL)
        return "UPDATE " + alias + " SET " + set + " FROM " + table + " AS " + alias + joins + where + ";";
    return "UPDATE " + table + " AS " + alias + joins + " SET " + set + where + ";";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
