/*
 * Supplies the default behaviour of a foreach function and a table of creators indexed by type
 * number. Register fills a slot and create calls it, falling back to the base object, whose
 * Process throws.
 */
#include "database/etl/plan/ForeachFunction.h"

#include <array>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

std::array<CForeachFunctionFactory::Creator, 3>& Creators()
{
    // Built on first use, so Register also works during static initialisation of another source
    // file.
    static std::array<CForeachFunctionFactory::Creator, 3> creators;
    return creators;
}

void CheckType(std::int32_t type)
{
    if (type < 0 || type > 2)
        throw std::runtime_error("CForeachFunctionFactory::create()");
}

}  // namespace

void CForeachFunction::Process(AbstractTable&, AbstractTable&, std::vector<std::uint64_t>&)
{
    throw std::runtime_error("CForeachFunction::Process(): no function of type " + std::to_string(type));
}

void CForeachFunction::GetResultColumns(AbstractTable&, std::vector<ColumnSpec>&) {}

void CForeachFunction::GetOwnTableColumns(std::vector<ColumnSpec>&) {}

std::shared_ptr<CForeachFunction> CForeachFunctionFactory::create(std::int32_t type)
{
    CheckType(type);
    const Creator& creator = Creators()[static_cast<std::size_t>(type)];
    // An empty std::function tests false, which is how an unregistered type is recognised.
    // Registering a type again replaces its creator.
    return creator ? creator() : std::make_shared<CForeachFunction>(type);
}

void CForeachFunctionFactory::Register(std::int32_t type, Creator creator)
{
    CheckType(type);
    Creators()[static_cast<std::size_t>(type)] = std::move(creator);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
