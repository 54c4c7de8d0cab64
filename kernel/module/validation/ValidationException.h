#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Brix::Common::DataDefinition::Validation
{

struct ProtoHolder;

/// The identifier of an issue that has no translatable message.
inline constexpr std::uint64_t kNoLocalizedText = ~std::uint64_t{0};

/// One failed rule: the translatable message that describes it and the
/// parameters of that message.
struct CValidationIssue
{
    std::uint64_t localizedTextId = kNoLocalizedText;
    std::vector<std::string> parameters;
};

/// One step of the path to a failed value: a position in a list or a name.
using ValidationPathElement = std::variant<std::int32_t, std::string>;
using ValidationPath = std::vector<ValidationPathElement>;

/// A request or data definition failed validation. The exception has no text
/// of its own (`what()` is the standard one); it carries lists instead.
///
/// Checks of the validators raise it with an identifier of the failed check
/// and a description, index and path; each enclosing step that catches it
/// wraps it with its own location (`ProtoHolder`), so the identifier, index,
/// description and path lists hold one entry per step, innermost first. The
/// protocol names grow only through `ProtoHolder::Set` and may be fewer.
///
/// The translatable issues and their string field paths are the form that
/// the module library turns into a reply; the i-th field path belongs to the
/// i-th issue, and later issues may have none.
///
/// Kept header-only apart from the wrapping constructor, which lives with
/// `ProtoHolder`, so the module library can read it without linking the
/// validators.
class CValidationException : public std::exception
{
public:
    /// One translatable issue.
    CValidationException(std::uint64_t localizedTextId, std::vector<std::string> parameters = {},
                         std::string fieldPath = {})
    {
        AddIssue(localizedTextId, std::move(parameters));
        AddFieldPath(std::move(fieldPath));
    }

    /// One failed check, without a protocol name.
    CValidationException(std::int64_t identifier, std::string description, std::int32_t index,
                         ValidationPath path)
    {
        AddEntry(identifier, index, std::move(description), std::move(path));
    }
    CValidationException(std::int64_t identifier, ValidationPath path)
        : CValidationException(identifier, std::string{}, 0, std::move(path))
    {
    }
    CValidationException(std::int64_t identifier, std::string description)
        : CValidationException(identifier, std::move(description), 0, ValidationPath{})
    {
    }
    CValidationException(std::int64_t identifier, const char* description)
        : CValidationException(identifier, std::string(description))
    {
    }

    /// `inner`'s lists followed by one entry of `holder`: its identifier,
    /// index and description, the protocol name that `ProtoHolder::Set` gives
    /// and an empty path. Defined beside `ProtoHolder`.
    CValidationException(const CValidationException& inner, const ProtoHolder& holder);

    CValidationException(const CValidationException&) = default;
    CValidationException(CValidationException&&) = default;
    CValidationException& operator=(const CValidationException&) = default;
    CValidationException& operator=(CValidationException&&) = default;
    ~CValidationException() override = default;

    void AddIssue(std::uint64_t localizedTextId, std::vector<std::string> parameters = {})
    {
        m_issues.push_back(CValidationIssue{localizedTextId, std::move(parameters)});
    }
    void AddFieldPath(std::string fieldPath) { m_fieldPaths.push_back(std::move(fieldPath)); }
    /// Names the protocol message or field that an entry is about.
    void AddProtocolName(std::string protocolName) { m_protocolNames.push_back(std::move(protocolName)); }

    const std::vector<CValidationIssue>& GetIssues() const { return m_issues; }
    const std::vector<std::string>& GetFieldPaths() const { return m_fieldPaths; }
    const std::vector<std::string>& GetProtocolNames() const { return m_protocolNames; }

    const std::vector<std::int64_t>& GetIdentifiers() const { return m_identifiers; }
    const std::vector<std::int32_t>& GetIndices() const { return m_indices; }
    const std::vector<std::string>& GetDescriptions() const { return m_descriptions; }
    const std::vector<ValidationPath>& GetPaths() const { return m_paths; }

private:
    void AddEntry(std::int64_t identifier, std::int32_t index, std::string description, ValidationPath path)
    {
        m_identifiers.push_back(identifier);
        m_indices.push_back(index);
        m_descriptions.push_back(std::move(description));
        m_paths.push_back(std::move(path));
    }

    std::vector<std::int64_t> m_identifiers;
    std::vector<std::int32_t> m_indices;
    std::vector<std::string> m_protocolNames;
    std::vector<std::string> m_descriptions;
    std::vector<ValidationPath> m_paths;
    std::vector<CValidationIssue> m_issues;
    std::vector<std::string> m_fieldPaths;
};

}  // namespace Brix::Common::DataDefinition::Validation
