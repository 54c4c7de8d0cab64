#pragma once

#include <string>

#include "infrastructure/configuration/ConfigParameter.h"

namespace Products::Common::Brix::Configuration
{

/// Parameter whose value is a file-system path (std::filesystem::path). The
/// text is kept exactly as given: no normalisation, no separator added or
/// removed. Every path, the empty one included, is valid.
class CFileSystemPathParameter : public CConfigParameter
{
public:
    CFileSystemPathParameter(const std::string& name, const std::string& defaultValue,
                             const std::string& description);

    void ValidateValue() override;
    void ValidateDefault() override;
    /// Stores the path made from the text; when that fails the empty path is
    /// stored instead and the first error passes on.
    void SetValueFromString(const std::string& text) override;
    std::string GetValueAsString() const override;
    std::string GetDefaultAsString() const override;
};

}  // namespace Products::Common::Brix::Configuration
