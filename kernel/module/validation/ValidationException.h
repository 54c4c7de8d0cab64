#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Brix::Common::DataDefinition::Validation
{

/// The identifier of an issue that has no translatable message.
inline constexpr std::uint64_t kNoLocalizedText = ~std::uint64_t{0};

/// One failed rule: the translatable message that describes it and the
/// parameters of that message.
struct CValidationIssue
{
    std::uint64_t localizedTextId = kNoLocalizedText;
    std::vector<std::string> parameters;
};

/// A request or data definition failed validation. Carries its issues in
/// order, the protocol names of the messages or fields they are about, and
/// the field paths of the issues: the i-th path belongs to the i-th issue,
/// and later issues may have none. Kept header-only, so the
/// module library can read it without linking the validators.
class CValidationException : public std::runtime_error
{
public:
    CValidationException(std::uint64_t localizedTextId, std::vector<std::string> parameters = {},
                         std::string fieldPath = {})
        : std::runtime_error("Validation error.")
    {
        AddIssue(localizedTextId, std::move(parameters));
        AddFieldPath(std::move(fieldPath));
    }

    void AddIssue(std::uint64_t localizedTextId, std::vector<std::string> parameters = {})
    {
        m_issues.push_back(CValidationIssue{localizedTextId, std::move(parameters)});
    }
    void AddFieldPath(std::string fieldPath) { m_fieldPaths.push_back(std::move(fieldPath)); }
    /// Names the protocol message or field that an issue is about.
    void AddProtocolName(std::string protocolName) { m_protocolNames.push_back(std::move(protocolName)); }

    const std::vector<CValidationIssue>& GetIssues() const { return m_issues; }
    const std::vector<std::string>& GetFieldPaths() const { return m_fieldPaths; }
    const std::vector<std::string>& GetProtocolNames() const { return m_protocolNames; }

private:
    std::vector<CValidationIssue> m_issues;
    std::vector<std::string> m_protocolNames;
    std::vector<std::string> m_fieldPaths;
};

}  // namespace Brix::Common::DataDefinition::Validation
