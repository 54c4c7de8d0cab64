/*
 * Reads BER/DER octets into a tree of elements and writes changed trees back. Parse checks the
 * outermost header and hands over to Decode, which cuts the content into child views; ReadLength
 * and SkipContent do the bounds checks underneath. In the other direction GetEncoded calls Encode
 * when the out-of-date flag is set: lengths are measured through the children first, then parent
 * and children are written into one buffer and their views moved to it. The decoded flag tells
 * whether the child array may be relied on, and the invalid flag stays until the element is parsed
 * again or assigned.
 */
#include "pki/crypto/Asn1.h"

#include "pki/crypto/Asn1Conversions.h"

#include <cstring>

namespace Brix::Pki
{

/// The header of one child inside a content: tag, form, header and content sizes.
struct ASN1::ChildHeader
{
    uint8_t tag = 0;
    bool indefinite = false;
    int64_t header = 0;
    // For the indefinite form this includes the two end-of-contents octets, so header plus length
    // is the distance to the next child.
    int64_t length = 0;

    /// Reads the child that starts at `position` of `size` content octets.
    bool Read(const uint8_t* bytes, int64_t size, int64_t position) noexcept
    {
        // The caller ensures that position + 1 < size, so the tag and one length octet are there
        // to read.
        tag = bytes[position];
        int64_t value = 0;
        int64_t lengthOctets = 0;
        if (!ReadLength(bytes + position + 1, size - position - 1, &value, &lengthOctets, &indefinite))
            return false;
        header = 1 + lengthOctets;
        // Of 10 content octets, a child at position 4 with a two-octet header has 4 left; a stated
        // length of 5 is refused.
        const int64_t rest = size - position - header;
        if (!indefinite)
        {
            if (value > rest)
                return false;
            length = value;
            return true;
        }
        const uint8_t* start = bytes + position + header;
        const uint8_t* end = start;
        if (!SkipContent(&end, rest, true))
            return false;
        length = end - start;
        return true;
    }
};

// An empty element counts as decoded, as there is nothing to read. Tag 0 yields the octets 00 00,
// the end-of-contents marker, and therefore gets the indefinite flag.
ASN1::ASN1(uint8_t tag) noexcept : m_tag(tag), m_state(kDecoded | (tag == 0 ? kIndefinite : 0))
{
    const uint8_t octets[2] = {tag, 0};
    if (!m_encoding.Assign(2, octets))
        m_state |= kInvalid;
}

// The header is measured first so that tag, length and content fit one buffer: 200 content octets
// need a three-octet header, the tag and 81 C8. The content view then points into that buffer. The
// element is marked decoded with no children, so its content is taken as raw octets even under a
// constructed tag.
ASN1::ASN1(uint8_t tag, const ByteArray& content) noexcept : m_tag(tag), m_state(kDecoded)
{
    const int64_t length = content.Length();
    const int64_t header = HeaderSize(length, false);
    if (!m_encoding.SetLength(header + length))
    {
        m_state |= kInvalid;
        return;
    }
    uint8_t* bytes = m_encoding.Data();
    bytes[0] = tag;
    EncodeLength(bytes + 1, length, false);
    if (length > 0)
        std::memcpy(bytes + header, content.Data(), static_cast<size_t>(length));
    if (!m_content.SubRange(m_encoding, header, length))
        m_state |= kInvalid;
}

// The children are copied one by one through assignment. An invalid source gives an invalid copy
// without children, so testing the copy is enough.
ASN1::ASN1(const ASN1& other) noexcept
    : m_tag(other.m_tag), m_state(other.m_state), m_content(other.m_content), m_encoding(other.m_encoding)
{
    if (!other.IsValid() || !CopyChildren(other))
        m_state |= kInvalid;
}

ASN1& ASN1::operator=(const ASN1& other) noexcept
{
    if (this == &other)
        return *this;
    // Copied aside first: `other` may live inside this element's own tree.
    ASN1 copy(other);
    m_tag = copy.m_tag;
    m_state = copy.m_state;
    m_content = std::move(copy.m_content);
    m_encoding = std::move(copy.m_encoding);
    // The swap hands the old children to the local copy, which destroys them on return, after the
    // last read of `other`.
    m_children.Swap(copy.m_children);
    return *this;
}

bool ASN1::CopyChildren(const ASN1& other) noexcept
{
    const int64_t count = other.m_children.GetSize();
    if (!m_children.SetSize(count))
        return false;
    bool valid = true;
    for (int64_t i = 0; i < count; ++i)
    {
        m_children[i] = other.m_children[i];
        valid = valid && m_children[i].IsValid();
    }
    return valid;
}

// The octets 82 01 00 announce two more octets and give length 256 with lengthOctets 3. Longer
// forms than needed are accepted, so 81 05 reads as 5. Whether the content really fits the data is
// left to the callers, which know where it ends.
bool ASN1::ReadLength(const uint8_t* octets, int64_t available, int64_t* length, int64_t* lengthOctets,
                      bool* indefinite) noexcept
{
    if (!octets || !length || !lengthOctets || !indefinite || available <= 0)
        return false;
    const uint8_t first = octets[0];
    *indefinite = false;
    if (first < 0x80)
    {
        *length = first;
        *lengthOctets = 1;
        return true;
    }
    if (first == 0x80)
    {
        *indefinite = true;
        *length = 0;
        *lengthOctets = 1;
        return true;
    }
    const int64_t count = first - 0x80;
    // `available` includes the first octet, hence the minus one. A first octet of 0x85 or more
    // fails here whatever follows.
    const int64_t limit = available - 1 < 4 ? available - 1 : 4;
    if (count > limit)
        return false;
    int64_t value = 0;
    for (int64_t i = 1; i <= count; ++i)
        value = value << 8 | octets[i];
    // Four octets can reach 0xFFFFFFFF; the 64-bit accumulator holds that without wrapping, so the
    // comparison sees the true value.
    if (value > 0x7FFFFFFF)
        return false;
    *length = value;
    *lengthOctets = count + 1;
    return true;
}

// Nested indefinite elements are tracked with a counter instead of recursion. In 30 80 02 01 05 00
// 00 00 00 the inner header raises nesting to 2, the integer is skipped, and the two markers bring
// it to 1 and then 0, leaving the position 9 octets on. The position is moved only on success.
bool ASN1::SkipContent(const uint8_t** position, int64_t available, bool indefinite) noexcept
{
    if (!position || !*position || available < 0)
        return false;
    if (!indefinite)
    {
        *position += available;
        return true;
    }
    const uint8_t* at = *position;
    int64_t remaining = available;
    int64_t nesting = 1;
    while (remaining > 0)
    {
        // Tested before a header is read, since 00 00 would otherwise pass as an element with tag
        // 0 and no content.
        if (remaining >= 2 && at[0] == 0 && at[1] == 0)
        {
            at += 2;
            remaining -= 2;
            if (--nesting == 0)
            {
                *position = at;
                return true;
            }
            continue;
        }
        int64_t length = 0;
        int64_t lengthOctets = 0;
        bool nested = false;
        if (!ReadLength(at + 1, remaining - 1, &length, &lengthOctets, &nested))
            return false;
        at += 1 + lengthOctets;
        remaining -= 1 + lengthOctets;
        if (nested)
        {
            ++nesting;
            continue;
        }
        // A definite element is jumped over whole, so zero pairs inside its content are not
        // mistaken for markers.
        if (length > remaining)
            return false;
        at += length;
        remaining -= length;
    }
    return false;
}

bool ASN1::Parse(const ByteArray& input, bool recursive) noexcept
{
    const int64_t size = input.Length();
    const uint8_t* bytes = input.Data();
    if (size < 2 || !bytes)
        return false;
    int64_t length = 0;
    int64_t lengthOctets = 0;
    bool indefinite = false;
    if (!ReadLength(bytes + 1, size - 1, &length, &lengthOctets, &indefinite))
        return false;
    const int64_t header = 1 + lengthOctets;
    if (indefinite)
    {
        const uint8_t* end = bytes + header;
        if (!SkipContent(&end, size - header, true))
            return false;
        length = end - (bytes + header);
    }
    else if (length > size - header)
    {
        return false;
    }
    ByteArray content;
    if (!content.SubRange(input, header, length))
        return false;
    // The element changes only from here on: a bad outer header leaves it as it was, while a
    // failure in Decode leaves the new tag and views in place.
    m_tag = bytes[0];
    m_state = indefinite ? kIndefinite : 0;
    m_encoding = input;
    m_content = std::move(content);
    m_children.RemoveAll();
    return Decode(recursive);
}

CountedPtr<ASN1> ASN1::Create(const ByteArray& input, bool recursive) noexcept
{
    CountedPtr<ASN1> element = MakeCounted<ASN1>();
    if (!element || !element->Parse(input, recursive))
        return {};
    return element;
}

// An explicit stack keeps deep nesting from deepening the call stack. For a popped element, one
// pass checks and counts the children and a second fills the slots with views on the element's
// content. A definite constructed child waits for EnsureDecoded unless `recursive` is set; an
// indefinite one is queued right away.
bool ASN1::Decode(bool recursive) noexcept
{
    if (!IsConstructed())
    {
        m_state |= kDecoded;
        return true;
    }
    struct Node
    {
        int64_t offset;  ///< of the node's content within this element's content
        int64_t depth;
        ASN1* element;
    };
    const int64_t total = m_content.Length();
    CArrayNoThrow<Node> stack;
    if (!stack.Add(Node{0, 1, this}))
        return false;
    while (stack.GetSize() > 0)
    {
        // Taken by value, because the entry is removed below and later pushes reuse its place.
        const Node node = stack[stack.GetSize() - 1];
        if (node.element->GetEncoded().IsEmpty())
            return false;
        stack.SetSize(stack.GetSize() - 1);
        // A child takes at least two octets, so content that starts at the last octet or at the
        // end holds none. An empty constructed element also stops here.
        if (node.offset + 1 >= total)
            continue;
        // This element has depth 1, so the check refuses a constructed element queued at depth
        // 1,025.
        if (node.depth > kMaxDepth)
            return false;
        ASN1& element = *node.element;
        if (!element.IsConstructed())
            continue;
        const uint8_t* bytes = element.m_content.Data();
        const int64_t size = element.m_content.Length();
        int64_t count = 0;
        for (int64_t position = 0; position + 1 < size; ++count)
        {
            ChildHeader child;
            if (!child.Read(bytes, size, position))
                return false;
            // A zero tag ends the list, which keeps the end-of-contents marker out of the
            // children.
            if (child.tag == 0)
                break;
            position += child.header + child.length;
        }
        // Sized once, before slot addresses go on the stack; growing the array afterwards could
        // leave those pointers dangling.
        if (!element.m_children.SetSize(count))
            return false;
        int64_t position = 0;
        for (int64_t i = 0; i < count; ++i)
        {
            ChildHeader child;
            // The result needs no test: the counting pass has already read this header at the same
            // position.
            child.Read(bytes, size, position);
            ASN1& slot = element.m_children[i];
            slot.m_children.RemoveAll();
            slot.m_tag = child.tag;
            slot.m_state = child.indefinite ? kIndefinite : 0;
            if (!slot.m_encoding.SubRange(element.m_content, position, child.header + child.length) ||
                !slot.m_content.SubRange(element.m_content, position + child.header, child.length))
                return false;
            // The queued offset is relative to the outermost content: in a node at offset 10, a
            // child at position 4 with a two-octet header has its content at 16.
            if (!slot.IsConstructed())
                slot.m_state |= kDecoded;
            else if ((recursive || child.indefinite) &&
                     !stack.Add(Node{node.offset + position + child.header, node.depth + 1, &slot}))
                return false;
            position += child.header + child.length;
        }
        element.m_state |= kDecoded;
    }
    m_state |= kDecoded;
    return true;
}

const ByteArray& ASN1::GetContent() noexcept
{
    if (m_content.IsEmpty())
        GetEncoded();
    return m_content;
}

const ByteArray& ASN1::GetEncoded() noexcept
{
    if (m_state & kOutOfDate)
    {
        // A new buffer is used because the old views are still read while writing. On failure the
        // flag stays set and the previous encoding is returned from an element now marked invalid.
        ByteArray fresh;
        if (Encode(fresh, 0))
            m_state &= ~kOutOfDate;
        else
            m_state |= kInvalid;
    }
    return m_encoding;
}

bool ASN1::EnsureDecoded(bool recursive) noexcept
{
    if (m_state & kDecoded)
        return true;
    if (!IsConstructed())
    {
        m_state |= kDecoded;
        return true;
    }
    if (!Decode(recursive))
        return false;
    m_state &= ~kOutOfDate;
    m_state |= kDecoded;
    return true;
}

int64_t ASN1::GetChildCount() noexcept
{
    return EnsureDecoded(false) ? m_children.GetSize() : 0;
}

bool ASN1::IsValidIndex(int64_t index) noexcept
{
    if (!EnsureDecoded(false))
        return false;
    // Indexes must survive narrowing to 32 bits: 4294967296 would become 0, differs from the
    // original and is refused.
    const auto narrow = static_cast<int32_t>(index);
    return narrow == index && narrow >= 0 && narrow < static_cast<int32_t>(m_children.GetSize());
}

ASN1* ASN1::GetChildWithTag(int64_t index, uint8_t tag) noexcept
{
    if (!IsValidIndex(index) || m_children[index].m_tag != tag)
        return nullptr;
    return &m_children[index];
}

// Compares octets, not meaning: 02 01 05 and 02 81 01 05 both hold 5 but differ as read. Either
// side may be encoded again here, so neither is const.
bool ASN1::Equals(ASN1& other) noexcept
{
    const ByteArray& mine = GetEncoded();
    const ByteArray& theirs = other.GetEncoded();
    return mine.Length() != 0 && mine.Storage() && theirs.Storage() && mine.Equals(theirs);
}

// Existing children are decoded first, because encoding writes from the child array once it has
// entries, and children not yet read would be lost.
bool ASN1::AddChild(const ASN1& child) noexcept
{
    if (!EnsureDecoded(false) || &child == this || !child.IsValid())
        return false;
    // Copied before the children grow: `child` may be one of them.
    ASN1 copy(child);
    // Must be set before GetEncoded runs below, which otherwise returns the old octets without the
    // new child.
    m_state |= kOutOfDate;
    if (!copy.IsValid() || !m_children.SetSize(m_children.GetSize() + 1))
    {
        m_state |= kInvalid;
        return false;
    }
    m_children[m_children.GetSize() - 1] = copy;
    GetEncoded();
    return IsValid();
}

int64_t ASN1::HeaderSize(int64_t length, bool indefinite) noexcept
{
    if (indefinite || length < 128)
        return 2;
    if (length < 256)
        return 3;
    if (length < 65536)
        return 4;
    if (length <= 16777215)
        return 5;
    return 6;
}

// The first octet is 0x80 plus the number of octets that follow, highest first: 300 gives 82, then
// 300 >> 8 = 01 and the low octet 2C. `destination` needs room for HeaderSize minus one octets.
void ASN1::EncodeLength(uint8_t* destination, int64_t length, bool indefinite) noexcept
{
    if (indefinite)
    {
        destination[0] = 0x80;
        return;
    }
    const int64_t octets = HeaderSize(length, false) - 2;
    if (octets == 0)
    {
        destination[0] = static_cast<uint8_t>(length);
        return;
    }
    destination[0] = static_cast<uint8_t>(0x80 + octets);
    for (int64_t i = 0; i < octets; ++i)
        destination[1 + i] = static_cast<uint8_t>(length >> (8 * (octets - 1 - i)));
}

// Children of 3 and 5 octets give 8, or 10 in the indefinite form with its marker. Without
// children the view's length is used as it is, since a content read in the indefinite form already
// includes the marker. Measuring decodes constructed children on the way down.
int64_t ASN1::GetContentLength() noexcept
{
    if (EnsureDecoded(false) && m_children.GetSize() > 0)
    {
        int64_t sum = (m_state & kIndefinite) ? 2 : 0;
        for (int64_t i = 0; i < m_children.GetSize(); ++i)
            sum += m_children[i].GetEncodedLength();
        return sum;
    }
    return m_content.Length();
}

int64_t ASN1::GetEncodedLength() noexcept
{
    const int64_t length = GetContentLength();
    return HeaderSize(length, (m_state & kIndefinite) != 0) + length;
}

// The content octets are left for the caller to fill, and the content view is not moved to the new
// buffer.
bool ASN1::PrepareHeader(int64_t length, bool indefinite, int64_t* headerSize) noexcept
{
    const int64_t header = HeaderSize(length, indefinite);
    if (length < 0 || !m_encoding.SetLength(header + length))
        return false;
    uint8_t* bytes = m_encoding.Data();
    bytes[0] = m_tag;
    EncodeLength(bytes + 1, length, indefinite);
    if (headerSize)
        *headerSize = header;
    return true;
}

bool ASN1::Encode(ByteArray& output, int64_t offset) noexcept
{
    const bool indefinite = (m_state & kIndefinite) != 0;
    const int64_t length = GetContentLength();
    const int64_t header = HeaderSize(length, indefinite);
    const int64_t total = header + length;
    // A child starts behind its parent's header, at offset 2 or later, so only the outermost call
    // sizes the buffer and earlier writes are kept.
    if (offset == 0 && !output.SetLength(total))
        return false;
    // Subtracting avoids overflow in offset + total; a buffer shorter than `total` gives a
    // negative limit and is refused too.
    if (offset < 0 || offset > output.Length() - total)
        return false;
    uint8_t* at = output.Data() + offset;
    if (m_tag == 0)
    {
        // The end-of-contents marker.
        if (length != 0)
            return false;
        at[0] = 0;
        at[1] = 0;
        ByteArray encoding;
        if (!encoding.SubRange(output, offset, 2))
            return false;
        m_encoding = std::move(encoding);
        m_content.Release();
        return true;
    }
    at[0] = m_tag;
    EncodeLength(at + 1, length, indefinite);
    if (!EncodeContent(output, offset, header, length))
        return false;
    // The old content view is the source of the copy above, so both views move only after the
    // octets are written.
    ByteArray encoding;
    ByteArray content;
    if (!encoding.SubRange(output, offset, total) || !content.SubRange(output, offset + header, length))
        return false;
    m_encoding = std::move(encoding);
    m_content = std::move(content);
    return true;
}

// Children are written one after the other (each from its own views, so a
// child read with a non-minimal length comes out in the shortest form),
// followed by the end-of-contents octets in the indefinite form; an element
// without children copies its content octets.
bool ASN1::EncodeContent(ByteArray& output, int64_t offset, int64_t header, int64_t length) noexcept
{
    if (m_children.GetSize() > 0 && (m_state & kDecoded))
    {
        int64_t at = offset + header;
        for (int64_t i = 0; i < m_children.GetSize(); ++i)
        {
            if (!m_children[i].Encode(output, at))
                return false;
            // Encode and GetEncodedLength measure alike, so the next child starts right behind
            // this one: after a header of 2 and a child of 3, at offset + 5.
            at += m_children[i].GetEncodedLength();
        }
        if (m_state & kIndefinite)
        {
            output.Data()[at] = 0;
            output.Data()[at + 1] = 0;
        }
        return true;
    }
    if (m_content.Length() < length)
        return false;
    if (length > 0)
        std::memmove(output.Data() + offset + header, m_content.Data(), static_cast<size_t>(length));
    return true;
}

// Content 01 00 gives 1 << 8 | 0 = 256; empty content gives 0.
bool ASN1::GetInteger(int32_t* value) const noexcept
{
    if (m_tag != 0x02 || !value)
        return false;
    uint32_t accumulated = 0;
    for (int64_t i = 0; i < m_content.Length(); ++i)
        accumulated = accumulated << 8 | m_content.At(i);
    *value = static_cast<int32_t>(accumulated);
    return true;
}

// The first call only counts characters, and one more is reserved for the terminator before the
// second call writes.
bool ASN1::GetObjectIdentifierText(CTextBuffer& text) const noexcept
{
    size_t size = 0;
    if (!OidToText(*this, nullptr, &size) || !text.Reserve(size + 1))
        return false;
    size_t capacity = text.GetCapacity();
    return OidToText(*this, text.GetText(), &capacity);
}

}  // namespace Brix::Pki
