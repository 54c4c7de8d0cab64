#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/etl/store/ColumnDescription.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class IExecutorEngine;

/// The base of the per-row functions of the foreach node: the function type
/// (0 merge task status, 1 transform task status, 2 resource identifier to
/// text), the engine the operator sets before each run, and the (source
/// names, destination names) parameters.
class CForeachFunction
{
public:
    explicit CForeachFunction(std::int32_t functionType) : type(functionType) {}
    virtual ~CForeachFunction() = default;

    /// Writes the function's output rows. A function that writes output row
    /// k for input row k leaves the positions empty; any other appends the
    /// input row of every output row. The base cannot compute and throws.
    virtual void Process(AbstractTable& input, AbstractTable& output,
                         std::vector<std::uint64_t>& rowPositions);
    /// Appends the columns that Process writes into a materialised result.
    virtual void GetResultColumns(AbstractTable& input, std::vector<ColumnSpec>& columns);
    /// Appends the columns of the function's own table, for a function whose
    /// result is a view over its input rows; the base appends none.
    virtual void GetOwnTableColumns(std::vector<ColumnSpec>& columns);

    const std::int32_t type;
    IExecutorEngine* engine = nullptr;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> parameters;
    std::map<std::string, std::string> extra;
};

/// Makes the function object of a type number. The function classes live
/// above the plan model and register their creators here; a type without a
/// registered creator gets the base object, which carries its type and
/// parameters but cannot compute.
class CForeachFunctionFactory
{
public:
    using Creator = std::function<std::shared_ptr<CForeachFunction>()>;

    /// Throws "CForeachFunctionFactory::create()" outside 0 to 2.
    static std::shared_ptr<CForeachFunction> create(std::int32_t type);
    /// Registers the class of a type; called once at start-up, before any
    /// plan is parsed.
    static void Register(std::int32_t type, Creator creator);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
