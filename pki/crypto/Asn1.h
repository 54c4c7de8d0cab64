#pragma once
// ASN1: one BER/DER element and its children. Content and encoding are views
// on shared byte storage, so a parsed tree points into the one buffer it was
// read from and may outlive the caller's copy of it. Children are decoded on
// demand one level at a time unless the whole tree is asked for; decoding
// uses an explicit stack and stops at 1,024 levels. Nothing throws: failures
// are false, an empty pointer or the invalid state.

#include "pki/crypto/ArrayNoThrow.h"
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/TextBuffer.h"

#include <cstdint>

namespace Brix::Pki
{

class ASN1
{
public:
    /// State flags.
    static constexpr uint8_t kOutOfDate = 0x01;   ///< changed; encode again before reading bytes
    static constexpr uint8_t kIndefinite = 0x02;  ///< read in the indefinite form, or end-of-contents
    static constexpr uint8_t kDecoded = 0x04;     ///< children known, or primitive
    static constexpr uint8_t kInvalid = 0x08;     ///< a construction, copy or encoding failed
    /// Deepest nesting that decoding accepts.
    static constexpr int64_t kMaxDepth = 1024;

    /// An empty element (tag 0, no state), as a parse starts from.
    ASN1() noexcept = default;
    /// An element without content: the encoding tag, 00.
    explicit ASN1(uint8_t tag) noexcept;
    /// An element encoded at once from the tag and a copy of `content`.
    ASN1(uint8_t tag, const ByteArray& content) noexcept;
    ASN1(const ASN1& other) noexcept;
    ASN1& operator=(const ASN1& other) noexcept;
    ~ASN1() = default;

    /// Reads the outermost element of `input` and decodes it (the whole tree
    /// when `recursive`). Octets after the element belong to its encoding.
    bool Parse(const ByteArray& input, bool recursive) noexcept;
    /// A new element parsed from `input`; empty on any failure.
    static CountedPtr<ASN1> Create(const ByteArray& input, bool recursive) noexcept;

    bool IsValid() const noexcept { return (m_state & kInvalid) == 0; }
    uint8_t GetTag() const noexcept { return m_tag; }
    uint8_t GetState() const noexcept { return m_state; }
    bool IsConstructed() const noexcept { return (m_tag & 0x20) != 0; }
    int64_t GetContentSize() const noexcept { return m_content.Length(); }
    /// The content view as it stands, without encoding a changed element first.
    const ByteArray& GetContentView() const noexcept { return m_content; }
    /// The value octets; a built element is encoded first when its view is empty.
    const ByteArray& GetContent() noexcept;
    /// The whole element, encoded again first when it is out of date.
    const ByteArray& GetEncoded() noexcept;

    /// Decodes the children when not yet done; true when they are known.
    bool EnsureDecoded(bool recursive) noexcept;
    /// Number of children; 0 when decoding fails.
    int64_t GetChildCount() noexcept;
    /// The child at `index`; the caller checks the index against GetChildCount.
    ASN1* GetChild(int64_t index) noexcept { return &m_children[index]; }
    bool IsValidIndex(int64_t index) noexcept;
    /// The child at `index` when it exists and has `tag`; else null.
    ASN1* GetChildWithTag(int64_t index, uint8_t tag) noexcept;

    bool ContentEquals(const ByteArray& bytes) const noexcept { return m_content.Equals(bytes); }
    bool ContentEquals(int64_t length, const void* octets) const noexcept
    {
        return m_content.Equals(length, octets);
    }
    /// Equal, non-empty encodings.
    bool Equals(ASN1& other) noexcept;

    /// Appends a copy of `child` and encodes the element again; false when the
    /// element does not decode, the child is the element or invalid.
    bool AddChild(const ASN1& child) noexcept;
    /// The content length that encoding writes (end-of-contents included for
    /// the indefinite form).
    int64_t GetContentLength() noexcept;
    /// Content length plus the header.
    int64_t GetEncodedLength() noexcept;
    /// Writes the element at `offset` of `output` (sized first when offset is
    /// 0) and repoints the element's views into it.
    bool Encode(ByteArray& output, int64_t offset) noexcept;
    /// Sizes the encoding to the header plus `length` and writes the length
    /// octets after the tag; the header size goes to `headerSize`.
    bool PrepareHeader(int64_t length, bool indefinite, int64_t* headerSize) noexcept;

    /// Length octets in the shortest definite form, or 0x80 for the indefinite one.
    static void EncodeLength(uint8_t* destination, int64_t length, bool indefinite) noexcept;
    /// Header size for a content length: 2 below 128, up to 6.
    static int64_t HeaderSize(int64_t length, bool indefinite) noexcept;
    /// Reads length octets from `octets` (`available` octets to the end of the
    /// enclosing data): at most four after the first, value at most 0x7FFFFFFF.
    static bool ReadLength(const uint8_t* octets, int64_t available, int64_t* length, int64_t* lengthOctets,
                           bool* indefinite) noexcept;
    /// Moves `position` past a content of `available` octets (definite) or up
    /// to and including its end-of-contents marker (indefinite).
    static bool SkipContent(const uint8_t** position, int64_t available, bool indefinite) noexcept;

    /// Decodes the children of this element (every level when `recursive`).
    bool Decode(bool recursive) noexcept;

    /// An INTEGER's content octets accumulated into 32 bits (the last four remain).
    bool GetInteger(int32_t* value) const noexcept;
    /// The dotted text of an OBJECT IDENTIFIER's content.
    bool GetObjectIdentifierText(CTextBuffer& text) const noexcept;

private:
    struct ChildHeader;
    bool EncodeContent(ByteArray& output, int64_t offset, int64_t header, int64_t length) noexcept;
    bool CopyChildren(const ASN1& other) noexcept;

    uint8_t m_tag = 0;
    uint8_t m_state = 0;
    ByteArray m_content;
    ByteArray m_encoding;
    CArrayNoThrow<ASN1, const ASN1&> m_children;
};

}  // namespace Brix::Pki
