/*
 * Implements the state handling shared by the parameter types: a new value is put in place first,
 * checked there by the derived class, and rolled back if it is refused.
 */
#include "infrastructure/configuration/ConfigParameter.h"

#include <stdexcept>
#include <typeinfo>
#include <utility>

#include <boost/algorithm/string/trim.hpp>

namespace Products::Common::Brix::Configuration
{

// The default is copied before it is moved, which relies on m_default being declared before
// m_value.
CConfigParameter::CConfigParameter(std::string name, std::any defaultValue, std::string description)
    : m_name(std::move(name)),
      m_description(std::move(description)),
      m_default(defaultValue),
      m_value(std::move(defaultValue))
{
}

CConfigParameter::~CConfigParameter() = default;

void CConfigParameter::CheckName() const
{
    if (boost::algorithm::trim_copy(m_name).empty())
    {
        throw std::invalid_argument("A configuration parameter " + m_name + " cannot be empty");
    }
}

void CConfigParameter::SetValue(const std::any& value, bool validate)
{
    if (value.type() != m_value.type())
    {
        throw std::bad_cast();
    }
    // ValidateValue reads the stored value, so the new one must already be in place when it runs,
    // and the old one is kept for the way back.
    std::any previous = m_value;
    m_value = value;
    if (!validate)
    {
        return;
    }
    try
    {
        ValidateValue();
    }
    catch (const std::invalid_argument&)
    {
        m_value = std::move(previous);
        throw;
    }
    catch (const std::bad_cast&)
    {
        m_value = std::move(previous);
        throw;
    }
    m_set = true;
}

}  // namespace Products::Common::Brix::Configuration
