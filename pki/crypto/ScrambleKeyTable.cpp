/*
 * Parses hexadecimal text into a fixed set of byte sequences, derives a key byte for any position
 * from them, and keeps one shared table for the process. The sequences lie end to end in a single
 * array. The lock covers only replacing and copying the shared pointer, since a table is handed
 * out as const once parsed.
 */
#include "pki/crypto/ScrambleKeyTable.h"

#include <mutex>

namespace Brix::Pki
{

namespace
{

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const CScrambleKeyTable>& TableSlot()
{
    static std::shared_ptr<const CScrambleKeyTable> table;
    return table;
}

}  // namespace

CScrambleKeyTable::CScrambleKeyTable()
{
    size_t offset = 0;
    for (size_t s = 0; s < kSequenceCount; ++s)
    {
        // Each sequence starts where the one before ends: lengths 3 and 5 would give offsets 0 and
        // 3.
        m_offsets[s] = offset;
        offset += kLengths[s];
    }
}

std::shared_ptr<const CScrambleKeyTable> CScrambleKeyTable::Parse(std::string_view text)
{
    std::shared_ptr<CScrambleKeyTable> table(new CScrambleKeyTable());
    size_t count = 0;
    // First digit of a pair still waiting for its second, or -1; blanks may even split a pair.
    int high = -1;
    for (char c : text)
    {
        if (IsBlank(c))
            continue;
        const int value = HexValue(c);
        // A digit after the last byte fails here, before m_bytes could be overrun.
        if (value < 0 || count == kTotalBytes)
            return nullptr;
        if (high < 0)
            high = value;
        else
        {
            table->m_bytes[count++] = static_cast<uint8_t>(high << 4 | value);
            high = -1;
        }
    }
    if (count != kTotalBytes || high >= 0)
        return nullptr;
    return table;
}

uint8_t CScrambleKeyTable::KeyAt(uint64_t position) const
{
    uint8_t key = 0;
    // Each sequence repeats at its own length: with lengths 3 and 5, position 7 would combine byte
    // 1 of the first with byte 2 of the second.
    for (size_t s = 0; s < kSequenceCount; ++s)
        key ^= At(s, static_cast<uint32_t>(position % kLengths[s]));
    return key;
}

void SetScrambleKeyTable(std::shared_ptr<const CScrambleKeyTable> table)
{
    std::lock_guard<std::mutex> guard(TableLock());
    // A replaced table lives on while a caller still holds a pointer to it.
    TableSlot() = std::move(table);
}

std::shared_ptr<const CScrambleKeyTable> GetScrambleKeyTable()
{
    std::lock_guard<std::mutex> guard(TableLock());
    return TableSlot();
}

}  // namespace Brix::Pki
