#pragma once
// A cursor over a Boost property tree of texts that walks it level by level
// with an explicit list of positions, and the JSON writer on it. The tree
// must outlive the walker and stay unchanged while it is walked.

#include <boost/property_tree/ptree.hpp>

#include <string>
#include <vector>

namespace Products::Common::Brix::JSON
{

class IJsonWalker
{
public:
    /// Enters the children of the current element (of the root at depth 0);
    /// returns the new depth.
    virtual size_t EnterChildren() = 0;
    /// Leaves the last entered level (depth 1 or more).
    virtual void Leave() = 0;
    virtual bool IsArray() const = 0;
    virtual bool IsObject() const = 0;
    virtual bool IsValue() const = 0;
    /// False at depth 0 and when the position stands past the last sibling.
    virtual bool IsValid() const = 0;
    virtual void Next() = 0;
    /// Name and value of the current element, decoded from UTF-8 (invalid
    /// sequences dropped).
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetValue() const = 0;
    virtual ~IJsonWalker() = default;
};

class CPropertyTreeWalker : public IJsonWalker
{
public:
    explicit CPropertyTreeWalker(const boost::property_tree::ptree& root) : m_root(&root) {}

    size_t EnterChildren() override;
    void Leave() override;
    bool IsArray() const override;
    bool IsObject() const override;
    bool IsValue() const override;
    bool IsValid() const override;
    void Next() override;
    std::wstring GetName() const override;
    std::wstring GetValue() const override;

private:
    struct Level
    {
        boost::property_tree::ptree::const_iterator position;
        boost::property_tree::ptree::const_iterator end;
    };

    const boost::property_tree::ptree& Current() const { return m_levels.back().position->second; }

    const boost::property_tree::ptree* m_root;
    std::vector<Level> m_levels;
};

/// The tree as UTF-8 JSON text: the root is an object, nodes without
/// children are strings, nodes whose children are all unnamed are arrays.
/// Every control character, quote and backslash is escaped, so the text is
/// always valid JSON; unnamed children of an object get the empty name.
std::string WriteJson(const boost::property_tree::ptree& tree);

/// The JSON string escape of a wide text (without the quotes).
std::wstring EscapeJsonText(const std::wstring& text);

/// Decodes UTF-8, dropping invalid, overlong, surrogate and cut-off sequences.
std::wstring DecodeUtf8Strict(const std::string& text);

}  // namespace Products::Common::Brix::JSON
