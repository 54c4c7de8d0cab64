/*
 * Decodes the escaped names of inventory nodes and links nodes into a tree.
 */
#include "infrastructure/utilities/integrations/VMWareInventory.h"

#include <stdexcept>

namespace Brix::Common::Library::VMWare
{

namespace
{

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Zero is a valid digit, so -1 marks a character that is not hexadecimal.
    return -1;
}

}  // namespace

std::string UrlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '+')
        {
            out += ' ';
            continue;
        }
        if (c != '%')
        {
            out += c;
            continue;
        }
        if (i + 2 >= text.size())
            throw std::invalid_argument("Bad argument for URL decode: " + text);
        const int high = HexDigit(text[i + 1]);
        if (high < 0)
            throw std::invalid_argument("Bad argument for URL decode: " + text);
        const int low = HexDigit(text[i + 2]);
        // "%41" gives the byte 0x41, while "%4G" gives 0x04; both characters are consumed either
        // way.
        out += static_cast<char>(low < 0 ? high : high * 16 + low);
        i += 2;
    }
    return out;
}

void CNode::AddChild(const std::shared_ptr<CNode>& child)
{
    // Children are owned through shared pointers but the parent link is a plain pointer, so a
    // parent must outlive any use of GetParent on its children.
    child->m_parent = this;
    m_children.push_back(child);
}

}  // namespace Brix::Common::Library::VMWare
