#pragma once

#include <any>
#include <string>

namespace Products::Common::Brix::Configuration
{

/// Base of every configuration parameter: a name, a description, a default
/// value and a current value of one fixed type (held type-erased), and a flag
/// that records whether a validated value has been stored. Parameters are not
/// copyable and are held by shared pointer in their `Configuration`.
/// Not synchronised: parameters are filled while their owner is built and only
/// read afterwards.
class CConfigParameter
{
public:
    CConfigParameter(std::string name, std::any defaultValue, std::string description);
    virtual ~CConfigParameter();

    CConfigParameter(const CConfigParameter&) = delete;
    CConfigParameter& operator=(const CConfigParameter&) = delete;

    /// Checks the current value; throws std::invalid_argument when it is not acceptable.
    virtual void ValidateValue() = 0;
    /// Checks the default value; throws std::invalid_argument when it is not acceptable.
    virtual void ValidateDefault() = 0;
    /// Converts the text to the parameter's value type and stores it with
    /// validation (`SetValue(value, true)`).
    virtual void SetValueFromString(const std::string& text) = 0;
    /// The current value as text.
    virtual std::string GetValueAsString() const = 0;
    /// The default value as text.
    virtual std::string GetDefaultAsString() const = 0;
    /// Throws std::invalid_argument "A configuration parameter <name> cannot be
    /// empty" when the name is blank.
    virtual void CheckName() const;

    /// Same as `SetValueFromString`.
    void SetFromString(const std::string& text) { SetValueFromString(text); }

    /// Stores a new current value. A value of another type than the stored one
    /// throws std::bad_cast and changes nothing. With `validate` the value is
    /// checked with `ValidateValue` and the set flag is raised; when the check
    /// throws std::invalid_argument or std::bad_cast the previous value is put
    /// back and the error passes on.
    void SetValue(const std::any& value, bool validate);

    const std::string& GetName() const { return m_name; }
    const std::string& GetDescription() const { return m_description; }
    /// True once a value has been stored with validation.
    bool IsSet() const { return m_set; }

    /// Typed access to the current value; std::bad_any_cast on a wrong type.
    template <typename T>
    T GetValue() const
    {
        return std::any_cast<T>(m_value);
    }
    /// Typed access to the default value; std::bad_any_cast on a wrong type.
    template <typename T>
    T GetDefault() const
    {
        return std::any_cast<T>(m_default);
    }

protected:
    const std::any& GetValueHolder() const { return m_value; }
    const std::any& GetDefaultHolder() const { return m_default; }

private:
    std::string m_name;
    std::string m_description;
    std::any m_default;
    std::any m_value;
    bool m_set = false;
};

}  // namespace Products::Common::Brix::Configuration
