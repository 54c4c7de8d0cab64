#pragma once
// The project's one scramble key table: six key sequences of 31, 29, 23, 17,
// 13 and 11 bytes. Every party that exchanges or stores scrambled bytes (the
// byte scrambler, the secret scrambler of the console fields, the crash
// upload and the configuration's descrambler) uses the table that the
// installation's setting names. The scramble is not encryption.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Brix::Pki
{

class CScrambleKeyTable
{
public:
    static constexpr size_t kSequenceCount = 6;
    static constexpr uint32_t kLengths[kSequenceCount] = {31, 29, 23, 17, 13, 11};
    static constexpr size_t kTotalBytes = 124;

    /// Reads the 124 bytes as 248 hexadecimal digits (either case), white
    /// space between them ignored, sequences in the order of kLengths. Null
    /// when the text holds anything else or another number of digits.
    static std::shared_ptr<const CScrambleKeyTable> Parse(std::string_view text);

    /// Byte `index` of sequence `sequence` (index below its length).
    uint8_t At(size_t sequence, uint32_t index) const { return m_bytes[m_offsets[sequence] + index]; }

    /// XOR of the six sequences, each at `position` modulo its length.
    uint8_t KeyAt(uint64_t position) const;

private:
    CScrambleKeyTable();

    uint8_t m_bytes[kTotalBytes] = {};
    size_t m_offsets[kSequenceCount] = {};
};

/// Installs the process's table; later scrambles use it. Any thread.
void SetScrambleKeyTable(std::shared_ptr<const CScrambleKeyTable> table);

/// The process's table, null while none was installed. Any thread.
std::shared_ptr<const CScrambleKeyTable> GetScrambleKeyTable();

}  // namespace Brix::Pki
