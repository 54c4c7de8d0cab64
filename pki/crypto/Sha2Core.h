#pragma once
// The parts that SHA-256 and SHA-512 share, over the word size: the
// compression function, the final padding with the bit length and the
// big-endian output of the state.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Brix::Pki::Sha2
{

template <class Word>
constexpr Word RotateRight(Word value, unsigned count)
{
    return static_cast<Word>((value >> count) | (value << (8 * sizeof(Word) - count)));
}

struct Sha256Traits
{
    using Word = uint32_t;
    static constexpr int kRounds = 64;
    static constexpr size_t kBlock = 64;
    static constexpr size_t kLengthField = 8;
    static Word Sum0(Word a) { return RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22); }
    static Word Sum1(Word e) { return RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25); }
    static Word Sigma0(Word w) { return RotateRight(w, 7) ^ RotateRight(w, 18) ^ (w >> 3); }
    static Word Sigma1(Word w) { return RotateRight(w, 17) ^ RotateRight(w, 19) ^ (w >> 10); }
};

struct Sha512Traits
{
    using Word = uint64_t;
    static constexpr int kRounds = 80;
    static constexpr size_t kBlock = 128;
    static constexpr size_t kLengthField = 16;
    static Word Sum0(Word a) { return RotateRight(a, 28) ^ RotateRight(a, 34) ^ RotateRight(a, 39); }
    static Word Sum1(Word e) { return RotateRight(e, 14) ^ RotateRight(e, 18) ^ RotateRight(e, 41); }
    static Word Sigma0(Word w) { return RotateRight(w, 1) ^ RotateRight(w, 8) ^ (w >> 7); }
    static Word Sigma1(Word w) { return RotateRight(w, 19) ^ RotateRight(w, 61) ^ (w >> 6); }
};

/// One block into the eight state words with the round constants `k`.
template <class Traits>
void Compress(typename Traits::Word state[8], const uint8_t* block, const typename Traits::Word* k)
{
    using Word = typename Traits::Word;
    Word w[Traits::kRounds];
    for (int i = 0; i < 16; ++i)
    {
        Word word = 0;
        for (size_t j = 0; j < sizeof(Word); ++j)
            word = static_cast<Word>(word << 8 | block[sizeof(Word) * i + j]);
        w[i] = word;
    }
    for (int i = 16; i < Traits::kRounds; ++i)
        w[i] = w[i - 16] + Traits::Sigma0(w[i - 15]) + w[i - 7] + Traits::Sigma1(w[i - 2]);
    Word a = state[0], b = state[1], c = state[2], d = state[3];
    Word e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < Traits::kRounds; ++i)
    {
        const Word t1 = h + Traits::Sum1(e) + ((e & f) ^ (~e & g)) + k[i] + w[i];
        const Word t2 = Traits::Sum0(a) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

/// Pads the `pending` bytes of `buffer` (room for two blocks) with 0x80,
/// zeros and the big-endian bit count in the low bytes of the length field,
/// and compresses the one or two blocks.
template <class Traits, class CompressBlock>
void PadAndFinish(uint8_t* buffer, size_t pending, uint64_t bits, CompressBlock&& compress)
{
    const size_t total =
        pending < Traits::kBlock - Traits::kLengthField ? Traits::kBlock : 2 * Traits::kBlock;
    buffer[pending] = 0x80;
    std::memset(buffer + pending + 1, 0, total - pending - 1);
    for (int i = 0; i < 8; ++i)
        buffer[total - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(buffer);
    if (total == 2 * Traits::kBlock)
        compress(buffer + Traits::kBlock);
}

/// The first `count` bytes of the state, each word most significant byte first.
template <class Word>
void WriteBigEndian(const Word state[8], uint8_t* output, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        output[i] =
            static_cast<uint8_t>(state[i / sizeof(Word)] >> (8 * (sizeof(Word) - 1 - i % sizeof(Word))));
}

}  // namespace Brix::Pki::Sha2
