#pragma once

#include "infrastructure/configuration/Configuration.h"

namespace Products::Common::Brix::Configuration
{

/// Fills a parameter collection from some source.
class IConfigurationReader
{
public:
    /// Sets every parameter of the collection that the source names; errors
    /// of the source and of the parameters are thrown to the caller.
    virtual void Read(const ConfigParameters& parameters) = 0;
    virtual ~IConfigurationReader() = default;
};

}  // namespace Products::Common::Brix::Configuration
