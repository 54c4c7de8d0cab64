#pragma once

#include <stdexcept>
#include <string>

#include "infrastructure/configuration/ConfigParameter.h"

namespace Products::Common::Brix::Configuration
{

/// Validator of text parameters that accepts every text.
struct CEmptyValidator
{
    bool operator()(const std::string&) const { return true; }
};

/// Text-valued parameter whose values are checked by `Validator`, a callable
/// taking the text and answering whether it is acceptable.
template <typename Validator>
class CStringParameter : public CConfigParameter
{
public:
    CStringParameter(const std::string& name, const std::string& defaultValue, const std::string& description)
        : CConfigParameter(name, std::any(defaultValue), description)
    {
    }

    void ValidateValue() override { Check(GetValue<std::string>()); }
    void ValidateDefault() override { Check(GetDefault<std::string>()); }
    void SetValueFromString(const std::string& text) override { SetValue(std::any(text), true); }
    std::string GetValueAsString() const override { return GetValue<std::string>(); }
    std::string GetDefaultAsString() const override { return GetDefault<std::string>(); }

    /// The validator's answer for `text`.
    virtual bool IsValid(const std::string& text) const { return Validator{}(text); }

private:
    void Check(const std::string& text) const
    {
        if (!IsValid(text))
        {
            throw std::invalid_argument("Invalid value for configuration parameter " + GetName());
        }
    }
};

}  // namespace Products::Common::Brix::Configuration
