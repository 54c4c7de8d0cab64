#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"
#include "database/etl/plan/StatisticsEntry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class COperator;
struct CColumnDomain;

/// The plan node as the operator's node class; throws the message when it is another.
template <class T>
T& NodeAs(const std::shared_ptr<CPlanNode>& node, const char* message)
{
    auto* typed = dynamic_cast<T*>(node.get());
    if (typed == nullptr)
        throw std::runtime_error(message);
    return *typed;
}

/// Fails with the message unless the node has the number of children.
void RequireChildCount(const CPlanNode& node, std::size_t count, const std::string& message);

/// The column index of every name in the table, in order.
std::vector<std::uint64_t> ColumnIndexes(const AbstractTable& table, const std::vector<std::string>& names);

/// A statistics entry of the operator's node with the label and letter and
/// the processor milliseconds since the start.
StatisticsEntry MakeEntry(const COperator& op, const std::string& label, const std::string& letter,
                          std::clock_t start);

/// Makes the left and right domains of the column pairs share the right
/// dictionary: every table column of the left dictionary takes the right
/// one, then both domains are set to it.
void UnifyDomains(COperator& op, CColumnDomain& left, CColumnDomain& right);

/// Logs the text at error level on the ETL logger when that level passes;
/// throws when logging is not set up.
void LogEtlError(const std::string& text);
/// The same at warning level.
void LogEtlWarning(const std::string& text);

/// The domain of a column of a table that the operator makes itself: that
/// column with its dictionary; empty for an empty name.
CColumnDomain OwnColumnDomain(const COperator& op, const std::shared_ptr<AbstractTable>& table,
                              const std::string& columnName);

/// The operator of the node's only child, also taken as the operator's only
/// child; fails with the message unless the node has exactly one child.
std::shared_ptr<COperator> TakeOnlyInput(COperator& op, const std::string& message);

/// The table of the block that the child operator returns for the edge.
std::shared_ptr<AbstractTable> PullInput(COperator& op, std::size_t child);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
