/*
 * Keeps converted UTF-16 text in reusable storage, with the text's length recorded apart from the
 * storage's size.
 */
#include "modules/translator/Utf16Buffer.h"

#include "modules/translator/IcuText.h"

namespace Brix::Translator::Server
{

CUtf16Buffer::CUtf16Buffer(std::uint64_t capacity) : m_storage(capacity, u'\0') {}

void CUtf16Buffer::Assign(const std::string& text)
{
    m_length = ConvertToUtf16(text, m_storage);
}

}  // namespace Brix::Translator::Server
