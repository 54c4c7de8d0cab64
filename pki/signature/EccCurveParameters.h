#pragma once

#include "pki/signature/BigNumber.h"

namespace Brix::Pki
{

/// Named NIST prime curves, by their curve type number.
enum class EccCurveType : int
{
    P256 = 1,
    P384 = 2,
    P521 = 3,
};

/// Domain parameters of one NIST prime curve y^2 = x^3 + a x + b over GF(p).
/// Every number has `ElementWords` words: one more than P-256 and P-384 need,
/// so that sums of two residues never overflow; P-521 needs its nine words.
struct EccCurveParameters
{
    int CoordinateLength = 0;
    int ElementWords = 0;
    BigNumber A, B, P, Gx, Gy, Gz, N, H;

    /// Fills the record from the curve table (types 1 to 3); false for any
    /// other type or when a number cannot be stored.
    bool Load(int curveType);
};

/// The field prime of a curve type as a number of its element words; false
/// for an unknown type or no memory.
bool LoadCurvePrime(int curveType, BigNumber& prime);

}  // namespace Brix::Pki
