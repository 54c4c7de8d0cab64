#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Brix::Common::Logs
{

/// Tags a column can carry; the numbers are stored with every column.
enum Tags : std::int32_t
{
    TAG_KEY = 0,
    TAG_SOURCE_UUID = 1,
    TAG_OCCURED = 2,
    TAG_HELDTO = 3,
    TAG_ACTION = 4,
    TAG_SEVERITY = 5,
    TAG_MANDATORY = 6,
    TAG_CSN = 14,
    TAG_PRODUCT_KEY = 15,
};

/// The tag record of one column: its tag set, its optional default value and
/// further attributes that travel with the column unchanged.
class CTags
{
public:
    struct Choice
    {
        std::int32_t number = 0;
        std::string text;
        std::vector<std::string> texts;
    };

    /// Inserts a tag; a tag already present is kept once.
    CTags& AddTag(std::int32_t tag)
    {
        m_tags.insert(tag);
        return *this;
    }
    /// Sets the default value; an empty text is a present, empty default.
    CTags& SetDefaultValue(std::string value)
    {
        m_defaultValue = std::move(value);
        return *this;
    }

    const std::set<std::int32_t>& GetTags() const { return m_tags; }
    bool HasTag(std::int32_t tag) const { return m_tags.count(tag) != 0; }
    const std::optional<std::string>& GetDefaultValue() const { return m_defaultValue; }

    bool operator==(const CTags&) const = default;

private:
    std::set<std::int32_t> m_tags;
    std::optional<std::string> m_defaultValue;
    std::int32_t m_number = 0;
    bool m_flag = false;
    std::string m_firstText;
    std::string m_secondText;
    std::int32_t m_secondNumber = 0;
    std::vector<std::string> m_texts;
    std::vector<std::int32_t> m_numbers;
    bool m_firstSwitch = false;
    bool m_secondSwitch = true;
    bool m_thirdSwitch = false;
    std::vector<Choice> m_choices;

    friend bool operator==(const Choice& a, const Choice& b)
    {
        return a.number == b.number && a.text == b.text && a.texts == b.texts;
    }
};

}  // namespace Brix::Common::Logs
