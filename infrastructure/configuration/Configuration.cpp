/*
 * Keeps shared parameters in a map under the name each had when added, so a caller of GetParameter
 * works on the same object the configuration holds.
 */
#include "infrastructure/configuration/Configuration.h"

#include <stdexcept>
#include <utility>

namespace Products::Common::Brix::Configuration
{

Configuration::Configuration(bool systemWide) : m_systemWide(systemWide) {}

Configuration::~Configuration() = default;

void Configuration::AddParameter(std::shared_ptr<CConfigParameter> parameter)
{
    // The name is copied out first because the next statement moves the pointer away.
    std::string name = parameter->GetName();
    m_parameters[name] = std::move(parameter);
}

std::shared_ptr<CConfigParameter> Configuration::GetParameter(const std::string& name) const
{
    const auto found = m_parameters.find(name);
    if (found == m_parameters.end())
    {
        throw std::out_of_range("Unknown parameter with name " + name);
    }
    return found->second;
}

}  // namespace Products::Common::Brix::Configuration
