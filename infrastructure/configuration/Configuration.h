#pragma once

#include <map>
#include <memory>
#include <string>

#include "infrastructure/configuration/ConfigParameter.h"

namespace Products::Common::Brix::Configuration
{

/// Parameters of one configuration, ordered by byte-wise comparison of names.
using ConfigParameters = std::map<std::string, std::shared_ptr<CConfigParameter>>;

/// Parameter set: the base of configurations that are filled from a file by a
/// reader (the install configuration, the start-up configuration). Carries the
/// system-wide flag of the configuration.
class Configuration
{
public:
    explicit Configuration(bool systemWide = false);
    virtual ~Configuration();

    /// Stores the parameter under its name, replacing one of the same name.
    void AddParameter(std::shared_ptr<CConfigParameter> parameter);

    /// The parameter stored under exactly `name`; throws std::out_of_range
    /// "Unknown parameter with name <name>" when there is none.
    std::shared_ptr<CConfigParameter> GetParameter(const std::string& name) const;

    const ConfigParameters& GetParameters() const { return m_parameters; }

    bool IsSystemWide() const { return m_systemWide; }

private:
    ConfigParameters m_parameters;
    bool m_systemWide;
};

}  // namespace Products::Common::Brix::Configuration
