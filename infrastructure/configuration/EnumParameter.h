#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "infrastructure/configuration/ConfigParameter.h"

namespace Products::Common::Brix::Configuration
{

/// Parameter whose value is one value of the enumeration `E`, written in files
/// by its name. The table of names is copied at construction, ordered by value.
template <typename E>
class CEnumParameter : public CConfigParameter
{
public:
    using ValueNames = std::map<E, std::string>;

    CEnumParameter(const std::string& name, E defaultValue, ValueNames names, const std::string& description)
        : CConfigParameter(name, std::any(defaultValue), description), m_names(std::move(names))
    {
    }

    void ValidateValue() override { Check(GetValue<E>()); }
    void ValidateDefault() override { Check(GetDefault<E>()); }

    /// Takes the value whose name equals the text exactly; throws
    /// std::invalid_argument "Enums doesn't contain this value '<text>'  " when
    /// no name matches.
    void SetValueFromString(const std::string& text) override
    {
        for (const auto& [value, valueName] : m_names)
        {
            if (valueName == text)
            {
                SetValue(std::any(value), true);
                return;
            }
        }
        throw std::invalid_argument("Enums doesn't contain this value '" + text + "'  ");
    }

    /// Name of the current value; std::invalid_argument when it has none.
    std::string GetValueAsString() const override { return NameOf(GetValue<E>()); }
    /// Name of the default value; std::invalid_argument when it has none.
    std::string GetDefaultAsString() const override { return NameOf(GetDefault<E>()); }

    const ValueNames& GetValueNames() const { return m_names; }

private:
    std::string NameOf(E value) const
    {
        const auto found = m_names.find(value);
        if (found == m_names.end())
        {
            throw std::invalid_argument("Cannot find stored-value in enum list.");
        }
        return found->second;
    }

    void Check(E value) const
    {
        if (m_names.find(value) == m_names.end())
        {
            throw std::invalid_argument("Cannot find stored-value in enum list.");
        }
    }

    ValueNames m_names;
};

}  // namespace Products::Common::Brix::Configuration
