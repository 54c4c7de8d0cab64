#pragma once

#include <boost/function.hpp>
#include <map>
#include <string>
#include <vector>

#include "database/logmappers/SerializableFunc.h"
#include "database/logmappers/SymbolContainerSetter.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The one registry of row functions by factory name, filled during static
/// initialisation and only read afterwards.
class CFuncFactory
{
public:
    using Factory = boost::function<SerializableFuncPtr(const std::vector<std::string>&)>;
    using FactoryMap = std::map<std::string, Factory>;

    /// Makes the function registered under the name; std::out_of_range
    /// ("map::at") for a name that is not registered.
    static SerializableFuncPtr CreateFunc(const std::string& name, const std::vector<std::string>& params);
    /// The registered names, in name order.
    static std::vector<std::string> GetNames();

private:
    CFuncFactory();
    static const CFuncFactory& Instance();
    void RegisterMethods();

    FactoryMap m_factories;
    CSymbolContainerSetter<LogRow> m_setter;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
