#pragma once
// Holvard-style strings: a localized message named by its identifier with the
// values of its variables, such as
//   holvard(1042;$$user$$=$$alice$$;$$#result$$=$$77$$)
// ("#" marks an argument whose value is itself a message identifier). They
// become finished text in a language through the translator. No shared
// state: any thread, as far as the translator allows.

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/interfaces/Translator.h"

namespace Brix::Common::Library::Translation
{

struct HolvardArgument
{
    std::string text;     ///< the value of a text argument
    uint64_t number = 0;  ///< the message identifier of a numeric argument
    bool isText = true;
};

using HolvardArguments = std::map<std::string, HolvardArgument>;

/// The grammar of a holvard-style string, matched from its first character to
/// its last with no white space skipped.
class HolvardGrammarDeserializer
{
public:
    HolvardGrammarDeserializer(HolvardArguments& arguments, uint64_t& identifier, const std::string& prefix);

    /// Matches `text` from its start; stores each argument as soon as it has
    /// matched. Returns how many characters the grammar matched, or
    /// std::string::npos when it did not match.
    size_t Match(const std::string& text);

    /// Stores one matched argument (escapes resolved). Throws
    /// std::invalid_argument "Multiple arguments: " + name when the raw name
    /// is already a key.
    static void AddArgument(HolvardArguments& arguments, const std::string& name, const std::string& value);

private:
    HolvardArguments& m_arguments;
    uint64_t& m_identifier;
    const std::string& m_prefix;
};

/// The grammar of a message text: text runs and ${name} variables.
class LocalizerGrammar
{
public:
    LocalizerGrammar(std::ostringstream& output, std::map<std::string, std::string>& variables);

    /// True when the whole text matched; runs and variables are appended.
    bool Match(const std::string& text);

    void AppendText(const std::string& run);
    void AppendVariable(const std::string& name);

private:
    std::ostringstream& m_output;
    std::map<std::string, std::string>& m_variables;
};

/// The constant prefix "holvard".
const std::string& GetHolvardStringPrefix();

/// The finished text of a holvard-style string in `language`. A message the
/// translator cannot give yields "<translation-error-0x...>". Throws
/// std::invalid_argument when the string does not parse and
/// std::runtime_error when the message text has "${" without "}".
std::string TranslateHolvardStyleString(const std::shared_ptr<Kernel::ITranslator>& translator,
                                        const std::string& language, const std::string& text);

}  // namespace Brix::Common::Library::Translation
