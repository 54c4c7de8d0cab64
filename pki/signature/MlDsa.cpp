/*
 * Verifies ML-DSA signatures against a key decoded beforehand. MlDsaDecodePublicKey splits the key
 * into rho and t1 and keeps a hash of the whole encoding; MlDsaVerifyMessage hashes that with the
 * message, unpacks the signature, rebuilds w1 one matrix row at a time and compares its hash with
 * the challenge at the front of the signature. Coefficients stay in [0, q) between steps, and
 * polynomials are multiplied in the NTT domain. A SHAKE failure makes the result false.
 */
#include "pki/signature/MlDsa.h"

#include <cstring>

#include "pki/crypto/Sha3.h"

namespace Brix::Pki
{

namespace
{

constexpr int32_t kQ = 8380417;
constexpr int kN = 256;
constexpr int kD = 13;

// The lengths follow from the other columns: for ML-DSA-44 a signature is 32 challenge bytes, 4 *
// 576 for z, 80 hint indices and 4 counts, 2420 in all.
const MlDsaParameterSet kSets[3] = {
    {"ML-DSA-44", "2.16.840.1.101.3.4.3.17", 4, 4, 1312, 2420, 32, 1 << 17, (kQ - 1) / 88, 80, 39, 130994},
    {"ML-DSA-65", "2.16.840.1.101.3.4.3.18", 6, 5, 1952, 3309, 48, 1 << 19, (kQ - 1) / 32, 55, 49, 524092},
    {"ML-DSA-87", "2.16.840.1.101.3.4.3.19", 8, 7, 2592, 4627, 64, 1 << 19, (kQ - 1) / 32, 75, 60, 524168},
};

using Poly = int32_t[kN];

int32_t Reduce(int64_t a)
{
    // The remainder takes the sign of a, so a negative one is moved up by q: -1 becomes 8380416.
    int32_t r = static_cast<int32_t>(a % kQ);
    return r < 0 ? r + kQ : r;
}

/// zeta^bitrev8(i) mod q for zeta = 1753, computed once.
struct Zetas
{
    int32_t Values[kN];
    Zetas()
    {
        int32_t powers[kN];
        powers[0] = 1;
        for (int i = 1; i < kN; ++i)
            powers[i] = Reduce(static_cast<int64_t>(powers[i - 1]) * 1753);
        for (int i = 0; i < kN; ++i)
        {
            // Reverses the eight bits of i: 1 becomes 128, so Values[1] is 1753^128.
            int reversed = 0;
            for (int b = 0; b < 8; ++b)
                reversed |= ((i >> b) & 1) << (7 - b);
            Values[i] = powers[reversed];
        }
    }
};

const Zetas& ZetaTable()
{
    static const Zetas table;
    return table;
}

// Forward transform in place, leaving the coefficients in bit-reversed order. The layers use 1 + 2
// + ... + 128 = 255 zetas, entries 1 to 255.
void Ntt(Poly w)
{
    const int32_t* zetas = ZetaTable().Values;
    int m = 0;
    for (int len = 128; len >= 1; len /= 2)
    {
        for (int start = 0; start < kN; start += 2 * len)
        {
            int64_t z = zetas[++m];
            for (int j = start; j < start + len; ++j)
            {
                int32_t t = Reduce(z * w[j + len]);
                // The upper half is written first because both results need the old w[j].
                w[j + len] = Reduce(static_cast<int64_t>(w[j]) - t);
                w[j] = Reduce(static_cast<int64_t>(w[j]) + t);
            }
        }
    }
}

// Undoes Ntt by running its layers backwards, taking the zetas from entry 255 down to 1 and
// negated.
void InverseNtt(Poly w)
{
    const int32_t* zetas = ZetaTable().Values;
    int m = kN;
    for (int len = 1; len < kN; len *= 2)
    {
        for (int start = 0; start < kN; start += 2 * len)
        {
            int64_t z = kQ - zetas[--m];
            for (int j = start; j < start + len; ++j)
            {
                int32_t t = w[j];
                w[j] = Reduce(static_cast<int64_t>(t) + w[j + len]);
                // Adding q keeps the difference positive before the multiplication.
                w[j + len] = Reduce(z * (static_cast<int64_t>(t) - w[j + len] + kQ));
            }
        }
    }
    // Each of the eight layers doubles the values, so the result is scaled back by 256: 256 *
    // 8347681 = 255 q + 1.
    const int64_t f = 8347681;  // 256^-1 mod q
    for (int j = 0; j < kN; ++j)
        w[j] = Reduce(f * w[j]);
}

/// Reads the SHAKE output stream in blocks.
class ShakeReader
{
public:
    explicit ShakeReader(ShakeState& state) : State(state) {}
    bool Next(uint8_t& byte)
    {
        if (Position == sizeof(Block))
        {
            if (ShakeSqueeze(&State, Block, sizeof(Block)) != 0)
                return false;
            Position = 0;
        }
        byte = Block[Position++];
        return true;
    }

private:
    ShakeState& State;
    uint8_t Block[168];
    // Starts at the end of the block so that the first Next squeezes one.
    size_t Position = sizeof(Block);
};

/// Entry (row, column) of the matrix A in the NTT domain.
bool ExpandMatrixEntry(Poly out, const uint8_t rho[32], int row, int column)
{
    ShakeState state;
    std::memset(&state, 0, sizeof(state));
    uint8_t seed[34];
    std::memcpy(seed, rho, 32);
    // Column comes before row; swapping them would give the transposed matrix.
    seed[32] = static_cast<uint8_t>(column);
    seed[33] = static_cast<uint8_t>(row);
    if (Shake128Init(&state) != 0 || ShakeAbsorb(&state, seed, sizeof(seed)) != 0)
        return false;
    ShakeReader reader(state);
    int count = 0;
    while (count < kN)
    {
        uint8_t b0, b1, b2;
        if (!reader.Next(b0) || !reader.Next(b1) || !reader.Next(b2))
            return false;
        // Dropping the top bit leaves 23 bits, up to 8388607. Values of q or more are skipped
        // rather than reduced, which keeps the coefficients uniform.
        int32_t value = b0 | (b1 << 8) | ((b2 & 0x7f) << 16);
        if (value < kQ)
            out[count++] = value;
    }
    return true;
}

// Builds the challenge polynomial with exactly tau coefficients of 1 or -1 and the rest zero. The
// first 8 stream bytes supply the signs, enough for a tau of at most 60, and the bytes after them
// the positions.
bool SampleInBall(Poly c, const uint8_t* challenge, size_t length, int tau)
{
    ShakeState state;
    std::memset(&state, 0, sizeof(state));
    uint8_t signBytes[8];
    if (Shake256Init(&state) != 0 || ShakeAbsorb(&state, challenge, length) != 0 ||
        ShakeSqueeze(&state, signBytes, sizeof(signBytes)) != 0)
        return false;
    uint64_t signs = 0;
    for (int i = 0; i < 8; ++i)
        signs |= static_cast<uint64_t>(signBytes[i]) << (8 * i);
    std::memset(c, 0, sizeof(Poly));
    ShakeReader reader(state);
    for (int i = kN - tau; i < kN; ++i)
    {
        uint8_t j;
        do
        {
            if (!reader.Next(j))
                return false;
        } while (j > i);
        // The old value at j moves to i, still zero until now, before j is overwritten, so each
        // round adds one nonzero coefficient even when j repeats. -1 is stored as q - 1.
        c[i] = c[j];
        c[j] = (signs & 1) ? kQ - 1 : 1;
        signs >>= 1;
    }
    return true;
}

/// Little-endian bit reader over a packed byte string.
class BitReader
{
public:
    // Keeps no length, so callers must have checked that the data covers all their reads.
    explicit BitReader(const uint8_t* data) : Data(data) {}
    uint32_t Read(int bits)
    {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i, ++Bit)
            value |= static_cast<uint32_t>((Data[Bit / 8] >> (Bit % 8)) & 1) << i;
        return value;
    }

private:
    const uint8_t* Data;
    size_t Bit = 0;
};

/// Decompose and UseHint of FIPS 204 for one coefficient in [0, q).
int32_t UseHint(bool hint, int32_t r, int32_t gamma2)
{
    // Number of possible high parts: 44 for gamma2 = (q - 1) / 88, 16 for (q - 1) / 32.
    int32_t m = (kQ - 1) / (2 * gamma2);
    int32_t r0 = r % (2 * gamma2);
    // Centres the low part. With gamma2 = 95232, r = 100000 gives r0 = -90464 and r1 = 1; a hint
    // then lowers the result to 0.
    if (r0 > gamma2)
        r0 -= 2 * gamma2;
    int32_t r1;
    // The top of the range wraps to high part 0, which keeps r1 below m.
    if (r - r0 == kQ - 1)
    {
        r1 = 0;
        r0 -= 1;
    }
    else
    {
        r1 = (r - r0) / (2 * gamma2);
    }
    if (!hint)
        return r1;
    if (r0 > 0)
        return (r1 + 1) % m;
    return (r1 - 1 + m) % m;
}

/// Unpacks the hint: false when the index counts go backwards or past omega,
/// indices of one polynomial are not strictly increasing, or an unused index
/// byte is not zero.
bool UnpackHint(bool hints[8][kN], const uint8_t* y, int k, int omega)
{
    std::memset(hints, 0, sizeof(bool) * 8 * kN);
    int index = 0;
    for (int i = 0; i < k; ++i)
    {
        // The k bytes after the omega indices hold running totals: 2, 2, 5 give row 0 two indices,
        // row 1 none and row 2 three.
        int end = y[omega + i];
        if (end < index || end > omega)
            return false;
        int first = index;
        for (; index < end; ++index)
        {
            if (index > first && y[index - 1] >= y[index])
                return false;
            hints[i][y[index]] = true;
        }
    }
    // Together with the strict ordering, this leaves one accepted encoding for each hint set.
    for (int i = index; i < omega; ++i)
    {
        if (y[i] != 0)
            return false;
    }
    return true;
}

}  // namespace

const MlDsaParameterSet* GetMlDsaParameterSet(int index)
{
    if (index < 0 || index > 2)
        return nullptr;
    return &kSets[index];
}

bool MlDsaDecodePublicKey(MlDsaPublicKey& key, int parameterSet, const uint8_t* bytes, size_t length)
{
    const MlDsaParameterSet* set = GetMlDsaParameterSet(parameterSet);
    if (!set || !bytes || length != set->PublicKeyLength)
        return false;
    ShakeState state;
    std::memset(&state, 0, sizeof(state));
    if (Shake256Init(&state) != 0 || ShakeAbsorb(&state, bytes, length) != 0 ||
        ShakeSqueeze(&state, key.Tr, sizeof(key.Tr)) != 0)
        return false;
    key.ParameterSet = parameterSet;
    std::memcpy(key.Rho, bytes, 32);
    BitReader reader(bytes + 32);
    // 10 bits per coefficient make 320 bytes per polynomial, so the length check above covers
    // every read.
    for (int i = 0; i < set->K; ++i)
        for (int j = 0; j < kN; ++j)
            key.T1[i][j] = static_cast<int32_t>(reader.Read(10));
    return true;
}

bool MlDsaVerifyMessage(const MlDsaPublicKey& key, const uint8_t* message, size_t length,
                        const uint8_t* signature, size_t signatureLength)
{
    const MlDsaParameterSet* set = GetMlDsaParameterSet(key.ParameterSet);
    if (!set || !message || !signature)
        return false;

    // mu = SHAKE256(tr || 0 || 0 || M): pure ML-DSA, empty context.
    uint8_t mu[64];
    // The first zero selects pure ML-DSA, the second is the length of the empty context.
    static const uint8_t kDomain[2] = {0, 0};
    ShakeState state;
    std::memset(&state, 0, sizeof(state));
    if (Shake256Init(&state) != 0 || ShakeAbsorb(&state, key.Tr, sizeof(key.Tr)) != 0 ||
        ShakeAbsorb(&state, kDomain, sizeof(kDomain)) != 0 || ShakeAbsorb(&state, message, length) != 0 ||
        ShakeSqueeze(&state, mu, sizeof(mu)) != 0)
        return false;

    // Must precede the unpacking below, which reads at offsets taken from the parameter set
    // without further bounds checks.
    if (signatureLength != set->SignatureLength)
        return false;
    const uint8_t* challenge = signature;
    const int zBits = set->Gamma1 == (1 << 17) ? 18 : 20;
    const uint8_t* packedZ = signature + set->ChallengeLength;
    const uint8_t* packedHint = packedZ + static_cast<size_t>(set->L) * 32 * zBits;
    bool hints[8][kN];
    if (!UnpackHint(hints, packedHint, set->K, set->Omega))
        return false;

    int32_t z[7][kN];
    bool zInRange = true;
    BitReader zReader(packedZ);
    for (int i = 0; i < set->L; ++i)
    {
        for (int j = 0; j < kN; ++j)
        {
            int32_t value = set->Gamma1 - static_cast<int32_t>(zReader.Read(zBits));
            // An oversized coefficient only clears the flag; the result is refused at the end. For
            // ML-DSA-44 a packed 0 decodes to 131072, above the bound of 130994.
            if (value >= set->ZBound || value <= -set->ZBound)
                zInRange = false;
            z[i][j] = value < 0 ? value + kQ : value;
        }
        Ntt(z[i]);
    }

    Poly c;
    if (!SampleInBall(c, challenge, set->ChallengeLength, set->Tau))
        return false;
    Ntt(c);

    // w1' row by row: A z - c t1 2^d in the NTT domain, back, then UseHint.
    const int w1Bits = set->Gamma2 == (kQ - 1) / 88 ? 6 : 4;
    uint8_t w1Encoded[8 * kN * 6 / 8] = {};
    size_t bit = 0;
    for (int row = 0; row < set->K; ++row)
    {
        Poly accumulator = {};
        Poly entry;
        for (int column = 0; column < set->L; ++column)
        {
            // A is regenerated entry by entry, so just one polynomial of it is held at a time.
            if (!ExpandMatrixEntry(entry, key.Rho, row, column))
                return false;
            for (int j = 0; j < kN; ++j)
                accumulator[j] = Reduce(accumulator[j] + static_cast<int64_t>(entry[j]) * z[column][j]);
        }
        Poly t1;
        for (int j = 0; j < kN; ++j)
            t1[j] = key.T1[row][j] << kD;
        Ntt(t1);
        for (int j = 0; j < kN; ++j)
            accumulator[j] = Reduce(accumulator[j] - static_cast<int64_t>(c[j]) * t1[j]);
        InverseNtt(accumulator);
        for (int j = 0; j < kN; ++j)
        {
            int32_t w1 = UseHint(hints[row][j], accumulator[j], set->Gamma2);
            for (int b = 0; b < w1Bits; ++b, ++bit)
                w1Encoded[bit / 8] |= static_cast<uint8_t>(((w1 >> b) & 1) << (bit % 8));
        }
    }

    uint8_t expected[64];
    std::memset(&state, 0, sizeof(state));
    // The bit count is a multiple of 8, since each row adds 256 coefficients, so bit / 8 covers
    // all of w1.
    if (Shake256Init(&state) != 0 || ShakeAbsorb(&state, mu, sizeof(mu)) != 0 ||
        ShakeAbsorb(&state, w1Encoded, bit / 8) != 0 ||
        ShakeSqueeze(&state, expected, set->ChallengeLength) != 0)
        return false;
    return zInRange && std::memcmp(expected, challenge, set->ChallengeLength) == 0;
}

}  // namespace Brix::Pki
