/*
 * Gives tests a translator whose texts come from a map and whose formatted messages show their
 * identifier and arguments, so that a test can compare them without real message texts.
 */
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <variant>

#include "kernel/testing/TranslatorDouble.h"

namespace Brix::Common::Reports::Testing
{

/// A translator over a fixed table that counts its calls. Format writes the
/// message identifier and its arguments as "<id>(i:<n>,s:<text>,...)".
class CTableTranslator : public Brix::Testing::CTranslatorDouble
{
public:
    explicit CTableTranslator(std::map<std::uint64_t, std::string> texts) : m_texts(std::move(texts)) {}

    std::string Translate(std::uint64_t id, const std::string&) override
    {
        // Counted before the lookup, so a request for an unknown identifier is counted although it
        // throws.
        ++translations[id];
        const auto found = m_texts.find(id);
        if (found == m_texts.end())
            throw std::runtime_error("no text " + std::to_string(id));
        return found->second;
    }

    // Uses neither the table nor the counter. Identifier 12 with the arguments 3 and "x" gives
    // "12(i:3,s:x)", and without arguments "12()".
    std::string Format(std::uint64_t id, const std::string&,
                       const std::vector<FormatParameter>& parameters) override
    {
        std::string text = std::to_string(id) + "(";
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            if (i > 0)
                text += ",";
            // An argument that is not a 32-bit integer must be a string, or std::get throws
            // std::bad_variant_access.
            if (const auto* number = std::get_if<std::int32_t>(&parameters[i]))
                text += "i:" + std::to_string(*number);
            else
                text += "s:" + std::get<std::string>(parameters[i]);
        }
        return text + ")";
    }

    std::map<std::uint64_t, int> translations;

private:
    std::map<std::uint64_t, std::string> m_texts;
};

}  // namespace Brix::Common::Reports::Testing
