/*
 * Serialises a property tree to JSON by walking it depth first with a stack of levels, each
 * holding the current child and the end of its siblings. WriteJson opens the root by hand;
 * WriteChildren and WriteJsonNode then call each other for nested nodes. Names and values are
 * decoded from UTF-8 to wide text, escaped, collected in a wide stream and encoded back at the
 * end. Leaves are written as quoted strings, whatever their text looks like.
 */
#include "infrastructure/utilities/PropertyTreeWalker.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "infrastructure/utilities/WideText.h"

namespace Products::Common::Brix::JSON
{

namespace
{

void WriteChildren(IJsonWalker& walker, std::wostringstream& out, bool inObject);

void WriteJsonNode(IJsonWalker& walker, std::wostringstream& out)
{
    // Asked before EnterChildren, because afterwards the walker stands on the first child.
    const bool array = walker.IsArray();
    out << (array ? L'[' : L'{');
    walker.EnterChildren();
    WriteChildren(walker, out, !array);
    walker.Leave();
    out << (array ? L']' : L'}');
}

void WriteChildren(IJsonWalker& walker, std::wostringstream& out, bool inObject)
{
    bool first = true;
    while (walker.IsValid())
    {
        if (!first)
            out << L',';
        first = false;
        // Members of an object always carry a name, the empty one for an
        // unnamed child, so the text stays valid JSON.
        if (inObject)
            out << L'"' << EscapeJsonText(walker.GetName()) << L"\":";
        if (!walker.IsValue())
            WriteJsonNode(walker, out);
        else
            out << L'"' << EscapeJsonText(walker.GetValue()) << L'"';
        walker.Next();
    }
}

}  // namespace

// Returns the new depth, 1 for the root's children. A childless node gives a level that is invalid
// at once, so a loop over it writes nothing.
size_t CPropertyTreeWalker::EnterChildren()
{
    const auto& node = m_levels.empty() ? *m_root : Current();
    m_levels.push_back({node.begin(), node.end()});
    return m_levels.size();
}

// Needs a matching EnterChildren. The parent level keeps its position, so the caller still calls
// Next to move past the node.
void CPropertyTreeWalker::Leave()
{
    m_levels.pop_back();
}

bool CPropertyTreeWalker::IsArray() const
{
    if (m_levels.empty() || IsValue())
        return false;
    // One named child is enough to make the node an object.
    for (const auto& [name, child] : Current())
    {
        if (!name.empty())
            return false;
    }
    return true;
}

bool CPropertyTreeWalker::IsObject() const
{
    if (m_levels.empty())
        return true;
    return !IsValue() && !IsArray();
}

// Having no children makes a node a value, so an empty array or object is written as "". Text on a
// node that has children is not written.
bool CPropertyTreeWalker::IsValue() const
{
    return Current().empty();
}

bool CPropertyTreeWalker::IsValid() const
{
    return !m_levels.empty() && m_levels.back().position != m_levels.back().end;
}

void CPropertyTreeWalker::Next()
{
    ++m_levels.back().position;
}

std::wstring CPropertyTreeWalker::GetName() const
{
    return DecodeUtf8Strict(m_levels.back().position->first);
}

std::wstring CPropertyTreeWalker::GetValue() const
{
    return DecodeUtf8Strict(Current().data());
}

// Malformed bytes are dropped without a replacement character. E2 82 AC gives 2, then 130, then
// 8364, which is code point 0x20AC.
std::wstring DecodeUtf8Strict(const std::string& text)
{
    std::wstring out;
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
        {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, value = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, value = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, value = lead & 0x07;
        else
        {
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < length; ++k)
        {
            // A sequence cut off by the end of the text is left out.
            if (i + k >= text.size())
                return out;
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF)
                break;
            value = value << 6 | (next & 0x3F);
        }
        // In C3 41 42 the 41 breaks the sequence; both bytes go and decoding resumes at 42.
        if (k < length)
        {
            // The byte that broke the sequence is dropped with it.
            i += k + 1;
            continue;
        }
        i += length;
        // Rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 where three bytes begin.
        const uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value < shortest)
            continue;
        out += static_cast<wchar_t>(value);
    }
    return out;
}

std::wstring EscapeJsonText(const std::wstring& text)
{
    static const wchar_t kHex[] = L"0123456789abcdef";
    static const struct
    {
        wchar_t character;
        const wchar_t* escape;
    } kEscapes[] = {{L'\b', L"\\b"}, {L'\t', L"\\t"}, {L'\n', L"\\n"}, {L'\f', L"\\f"},
                    {L'\r', L"\\r"}, {L'"', L"\\\""}, {L'/', L"\\/"},  {L'\\', L"\\\\"}};
    std::wstring out;
    for (wchar_t c : text)
    {
        const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [c](const auto& entry) { return entry.character == c; });
        if (escape != std::end(kEscapes))
            out += escape->escape;
        else if (static_cast<uint32_t>(c) < 0x20 || c == 0x7F)
        {
            // Every other control character as a six-character u00XX escape, so the
            // text stays valid JSON.
            out += L"\\u00";
            // Values here are at most 0x7F, so two hex digits suffice: 0x1F ends in 1f.
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        }
        else
            out += c;
    }
    return out;
}

std::string WriteJson(const boost::property_tree::ptree& tree)
{
    std::wostringstream out;
    CPropertyTreeWalker walker(tree);
    // The root is written as an object even when its children are unnamed; each then gets the name
    // "".
    out << L'{';
    walker.EnterChildren();
    WriteChildren(walker, out, true);
    walker.Leave();
    out << L'}';
    std::string text;
    for (wchar_t wide : out.str())
    {
        const auto c = static_cast<uint32_t>(wide);
        if (c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
            ::Brix::Common::Library::AppendUtf8(text, c);
    }
    return text;
}

}  // namespace Products::Common::Brix::JSON
