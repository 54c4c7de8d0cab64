#pragma once

#include "pki/signature/BigNumber.h"
#include "pki/signature/EccCurveParameters.h"

namespace Brix::Pki
{

/// ECDSA verification arithmetic of one NIST prime curve with fixed-size
/// limbs: Montgomery residues modulo p and n, u1 G + u2 Q by one joint
/// Strauss-Shamir pass over the scalars' width-w NAFs (a table of odd
/// multiples of G in affine form, built once, and one of Q per call), mixed
/// Jacobian-affine additions, doublings for a = -3, and the sum's x compared
/// with r in Jacobian form, without an inversion.
/// Its results are those of the plain double-and-add of `WeierstrassJacobian`.
/// One object per curve is built on first use and only read afterwards, so
/// any number of threads share it.
class NistCurveVerifier
{
public:
    enum class Outcome : int
    {
        Match,          ///< Verify: the signature verifies
        Mismatch,       ///< Verify: the sum is finite and its x does not match r
        Point,          ///< MultiplyJoint: the sum is a finite point
        Infinity,       ///< the sum is the point at infinity
        NotApplicable,  ///< Q is off the curve, a number does not fit or s is outside [1, n - 1]: use the
                        ///< plain path
    };

    virtual ~NistCurveVerifier() = default;

    /// The verifier of the curve whose prime is `domain.P`, or null for any
    /// other curve or when its tables cannot be built.
    static const NistCurveVerifier* Find(const EccCurveParameters& domain);

    /// The ECDSA check of a digest integer e (below 2^(64 words of p)) and r,
    /// s in [1, n - 1] against the public point (qx, qy): Match when the
    /// affine x of (e/s) G + (r/s) Q reduced modulo n equals r, Infinity when
    /// the sum is at infinity, Mismatch otherwise.
    virtual Outcome Verify(const BigNumber& e, const BigNumber& r, const BigNumber& s, const BigNumber& qx,
                           const BigNumber& qy) const = 0;

    /// u1 G + u2 Q for u1, u2 below n; on Point, `x` gets the affine x with
    /// the curve's element words.
    virtual Outcome MultiplyJoint(const BigNumber& u1, const BigNumber& u2, const BigNumber& qx,
                                  const BigNumber& qy, BigNumber& x) const = 0;
};

}  // namespace Brix::Pki
