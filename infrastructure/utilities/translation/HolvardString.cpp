/*
 * Turns a holvard-style string into finished text in two parsing steps with the translator between
 * them. The first parser fills the identifier and the argument map, the translator then supplies
 * the message and the text of each numeric argument, and the second parser replaces the variables
 * in the message. Both parsers write through references to objects the caller owns. Broken input
 * throws, while a failed translation becomes part of the returned text.
 */
#include "infrastructure/utilities/translation/HolvardString.h"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>

namespace Brix::Common::Library::Translation
{

namespace
{

/// Reads a name or value from `pos`: plain characters and the escapes "\\\\"
/// and "\\$" (and "\\#" for names, kept as both characters). Stops at an
/// unescaped "$" or a backslash that starts no escape.
std::string ReadEscaped(const std::string& text, size_t& pos, bool name)
{
    std::string out;
    while (pos < text.size())
    {
        const char c = text[pos];
        if (c == '$')
            break;
        if (c != '\\')
        {
            out += c;
            ++pos;
            continue;
        }
        // The position stays on the lone backslash, so the caller's next literal does not match
        // and the argument is refused.
        if (pos + 1 >= text.size())
            break;
        const char next = text[pos + 1];
        // A name keeps "\#" undecoded so that AddArgument can tell an escaped hash from the
        // leading "#" that marks a message identifier.
        if (next == '\\' || next == '$')
            out += next;
        else if (name && next == '#')
            out += "\\#";
        else
            break;
        pos += 2;
    }
    return out;
}

// Moves `pos` only on success, so a caller may try something else from the same place. `pos` must
// not exceed the text size, or compare throws; a remainder that is too short simply does not
// match.
bool Literal(const std::string& text, size_t& pos, const char* literal)
{
    const std::string_view expected(literal);
    if (text.compare(pos, expected.size(), expected) != 0)
        return false;
    pos += expected.size();
    return true;
}

// Drops only the backslash; the hash is copied on the next turn, so "n\#m" becomes "n#m".
std::string UnescapeHash(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == '#')
            continue;
        out += name[i];
    }
    return out;
}

}  // namespace

// Keeps references to all three arguments, which must outlive this object; a temporary prefix
// would dangle.
HolvardGrammarDeserializer::HolvardGrammarDeserializer(HolvardArguments& arguments, uint64_t& identifier,
                                                       const std::string& prefix)
    : m_arguments(arguments), m_identifier(identifier), m_prefix(prefix)
{
}

size_t HolvardGrammarDeserializer::Match(const std::string& text)
{
    size_t pos = 0;
    if (!Literal(text, pos, m_prefix.c_str()) || !Literal(text, pos, "("))
        return std::string::npos;
    const size_t digits = pos;
    uint64_t identifier = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        const uint64_t digit = static_cast<uint64_t>(text[pos] - '0');
        // Tests for overflow before multiplying. At 1844674407370955161 a further digit 5 still
        // fits and gives the largest 64-bit value, while a 6 is refused.
        if (identifier > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::string::npos;
        identifier = identifier * 10 + digit;
        ++pos;
    }
    if (pos == digits)
        return std::string::npos;
    // Set before the arguments are read, so the caller's identifier may have changed even when the
    // match fails later.
    m_identifier = identifier;
    while (pos < text.size() && text[pos] == ';')
    {
        // A separate cursor keeps `pos` on the semicolon until the argument is complete. After a
        // break the closing parenthesis is then not found there, and the whole match fails.
        size_t at = pos + 1;
        if (!Literal(text, at, "$$"))
            break;
        const std::string name = ReadEscaped(text, at, true);
        if (!Literal(text, at, "$$=$$"))
            break;
        const std::string value = ReadEscaped(text, at, false);
        if (!Literal(text, at, "$$"))
            break;
        AddArgument(m_arguments, name, value);
        pos = at;
    }
    if (!Literal(text, pos, ")"))
        return std::string::npos;
    return pos;
}

void HolvardGrammarDeserializer::AddArgument(HolvardArguments& arguments, const std::string& name,
                                             const std::string& value)
{
    // The check uses the name as written, before a leading "#" is removed. "#user" is stored as
    // "user", so a later plain "user" is a duplicate, but a second "#user" replaces the first.
    if (arguments.count(name))
        throw std::invalid_argument("Multiple arguments: " + name);
    if (!name.empty() && name.front() == '#')
    {
        // Stream rules apply: "12abc" reads as 12, text without a number gives 0, "-1" wraps to
        // the largest unsigned value, and a number too large for int64_t is clamped to its
        // maximum.
        std::istringstream in(value);
        int64_t number = 0;
        in >> number;
        arguments[UnescapeHash(name.substr(1))] = {std::string(), static_cast<uint64_t>(number), false};
        return;
    }
    arguments[UnescapeHash(name)] = {value, 0, true};
}

LocalizerGrammar::LocalizerGrammar(std::ostringstream& output, std::map<std::string, std::string>& variables)
    : m_output(output), m_variables(variables)
{
}

bool LocalizerGrammar::Match(const std::string& text)
{
    // A text with "${" but no "}" after it matches nothing at all.
    size_t pos = 0;
    // This pass only looks for unclosed variables, so a refused text leaves the output untouched
    // and the next pass can rely on finding each "}".
    while (pos < text.size())
    {
        const size_t open = text.find("${", pos);
        if (open == std::string::npos)
            break;
        const size_t close = text.find('}', open + 2);
        if (close == std::string::npos)
            return false;
        pos = close + 1;
    }
    pos = 0;
    while (pos < text.size())
    {
        const size_t open = text.find("${", pos);
        // In "Hello ${user}" the variable opens at 6, so the run is positions 0 to 5. Without a
        // further variable `open` is npos, and substr cuts the run at the end of the text.
        if (open != pos)
        {
            AppendText(text.substr(pos, open - pos));
            if (open == std::string::npos)
                break;
        }
        const size_t close = text.find('}', open + 2);
        AppendVariable(text.substr(open + 2, close - open - 2));
        pos = close + 1;
    }
    return true;
}

void LocalizerGrammar::AppendText(const std::string& run)
{
    m_output << run;
}

void LocalizerGrammar::AppendVariable(const std::string& name)
{
    // An unknown name yields nothing, because operator[] adds an empty entry to the caller's map.
    m_output << m_variables[name];
}

const std::string& GetHolvardStringPrefix()
{
    static const std::string prefix = "holvard";
    return prefix;
}

std::string TranslateHolvardStyleString(const std::shared_ptr<Kernel::ITranslator>& translator,
                                        const std::string& language, const std::string& text)
{
    HolvardArguments arguments;
    uint64_t identifier = 0;
    HolvardGrammarDeserializer grammar(arguments, identifier, GetHolvardStringPrefix());
    const size_t matched = grammar.Match(text);
    // Covers both failures: npos for no match, and a shorter length for trailing text.
    // "holvard(1042)x" matches 13 characters and reports "x".
    if (matched != text.size())
    {
        const std::string near = matched == std::string::npos ? text : text.substr(matched);
        throw std::invalid_argument(fmt::format(
            "Failed to parse holvardStyleString: \"{}\". Error occured near: \"{}\"", text, near));
    }

    std::string message;
    try
    {
        message = translator->Translate(identifier, language);
    }
    catch (const std::exception&)
    {
        return fmt::format("<translation-error-0x{:x}>", identifier);
    }
    std::map<std::string, std::string> variables;
    // Every numeric argument is translated, even one the message does not use, and the first
    // failure in name order replaces the entire result.
    for (const auto& [name, argument] : arguments)
    {
        if (argument.isText)
        {
            variables[name] = argument.text;
            continue;
        }
        try
        {
            variables[name] = translator->Translate(argument.number, language);
        }
        catch (const std::exception&)
        {
            return fmt::format("<translation-error-0x{:x}>", argument.number);
        }
    }

    std::ostringstream output;
    // Inserted values are not parsed again, so a "${name}" inside an argument appears literally in
    // the result.
    LocalizerGrammar localizer(output, variables);
    if (!localizer.Match(message))
        throw std::runtime_error(
            fmt::format("Failed parsing localize string: \"{}\" near:  \"{}\"", message, message));
    return output.str();
}

}  // namespace Brix::Common::Library::Translation
