#pragma once
// A small streaming JSON writer over an in-memory string stream. It knows no
// document tree: the caller walks its values and tells the writer where
// containers begin and end, which member key comes next and what text each
// value has; the writer adds separators, quotes, escapes and (optionally) one
// line per member key. Numbers, booleans and other unquoted values are
// written by the caller through the stream itself.

#include <sstream>
#include <string>
#include <vector>

namespace varnjson::writerimpl
{

/// The string stream under the writer, with a flag set by every write.
template <typename CharT, bool Wide>
class StreamEx1T : public std::basic_ostringstream<CharT>
{
public:
    StreamEx1T();

    /// True once anything was written through the writer.
    bool IsWritten() const { return m_written; }

protected:
    /// Marks the stream written and throws std::bad_alloc when it failed.
    void Check();

    bool m_written = false;
};

/// Container bookkeeping, separators and string escaping.
template <typename CharT, bool Wide>
class StreamEx2T : public StreamEx1T<CharT, Wide>
{
public:
    /// Bits of a level byte.
    enum : unsigned char
    {
        kObject = 0x01,
        kArray = 0x02,
        kKindMask = 0x0F,
        kHasElement = 0x10,  ///< the next element is preceded by ","
        kRaw = 0x20,         ///< the next value is written without quotes or escapes
        kKey = 0x40          ///< a member key is being written (always quoted)
    };

    explicit StreamEx2T(bool pretty = false) : m_pretty(pretty) {}

    /// Appends a zero-terminated text unchanged.
    void WriteRaw(const CharT* text);

    /// Appends a string value, quoted and escaped (unless the level is in raw
    /// mode). A length of -1 means the text ends at its zero.
    void WriteString(const CharT* text, long length);

    /// Appends a quoted member key and ":"; with the pretty flag the key
    /// starts on a new line, indented by the open containers.
    void WriteKey(const CharT* key);

    /// Before every value: "," when the level already has an element, and
    /// inside an object the member key (when one is given).
    void BeginValue(const CharT* key = nullptr);

    /// After every value: the level now has an element.
    void EndValue();

    /// Writes the next value unquoted (for "null"); cleared by EndValue.
    void SetRawValue();

    /// Opens a level (kObject or kArray) after marking the enclosing level as
    /// having an element. The caller writes "{" or "[" itself.
    void PushLevel(unsigned char kind);

    /// Closes the innermost level. The caller then writes the closing bracket
    /// (for an object, with the pretty flag, after a newline and Indentation()).
    void PopLevel();

    bool IsPretty() const { return m_pretty; }
    const std::basic_string<CharT>& Indentation() const { return m_indentation; }
    /// The kind of the innermost open level, 0 at top level.
    unsigned char CurrentKind() const { return m_levels.empty() ? 0 : (m_levels.back() & kKindMask); }

private:
    /// The innermost level byte; outside every container a top-level byte of
    /// kind 0, so raw mode works for a document that is just "null".
    unsigned char* Current() { return m_levels.empty() ? &m_topLevel : &m_levels.back(); }

    std::vector<unsigned char> m_levels;
    unsigned char m_topLevel = 0;
    std::basic_string<CharT> m_indentation;
    bool m_pretty;
};

extern template class StreamEx1T<char, false>;
extern template class StreamEx2T<char, false>;

}  // namespace varnjson::writerimpl
