#pragma once

#include "pki/signature/EccCurveParameters.h"
#include "pki/signature/ModularArithmetic.h"

namespace Brix::Pki
{

/// A point in Jacobian coordinates: the affine point is (X/Z^2, Y/Z^3);
/// Z = 0 is the point at infinity, stored as (0, 1, 0).
struct EccPoint
{
    BigNumber X, Y, Z;
};

/// Curve base: the arithmetic modulo the curve's p and the curve record,
/// which the caller owns and keeps alive.
class WeierstrassCurve : public ModularArithmetic
{
public:
    explicit WeierstrassCurve(const EccCurveParameters& curve) : ModularArithmetic(&curve.P), Curve(curve) {}

protected:
    const EccCurveParameters& Curve;
};

/// Point arithmetic on one short-Weierstrass curve. Every step runs only
/// while the sticky `Ok` flag holds and its operands have the word count of
/// p; a failed step clears the flag and every later operation returns false.
/// One object serves one signature check on one thread.
class WeierstrassJacobian : public WeierstrassCurve
{
public:
    explicit WeierstrassJacobian(const EccCurveParameters& curve) : WeierstrassCurve(curve) {}
    ~WeierstrassJacobian() override = default;

    /// 1 when P = Q, 2 when P = -Q, 0 otherwise, 3 when a step fails.
    virtual int Classify(const EccPoint& p, const EccPoint& q);
    virtual bool IsOnCurve(const EccPoint& point);
    /// P = P + Q; Q is not changed.
    virtual bool Add(EccPoint& p, const EccPoint& q);
    /// P = 2P.
    virtual bool Double(EccPoint& point);

    bool SetInfinity(EccPoint& point);
    static bool IsInfinity(const EccPoint& point) { return point.Z.IsZero(); }
    bool Copy(EccPoint& destination, const EccPoint& source);
    /// R = k P by double-and-add from the least significant bit; false when
    /// P is at infinity or k is negative.
    bool ScalarMultiply(EccPoint& result, const EccPoint& point, const BigNumber& k);
    bool ToAffine(EccPoint& destination, const EccPoint& source);

    bool IsOk() const { return Ok; }

private:
    // Flag-guarded field steps: skipped once Ok is false; each checks the
    // operands' and the result's word counts.
    void Mul(BigNumber& dst, const BigNumber& x, const BigNumber& y);
    void Sqr(BigNumber& dst, const BigNumber& x) { Mul(dst, x, x); }
    void AddTo(BigNumber& dst, const BigNumber& x, const BigNumber& y);
    void SubFrom(BigNumber& dst, const BigNumber& x, const BigNumber& y);
    void MulSmall(BigNumber& dst, const BigNumber& x, int k);
    void Check(bool stepOk, const BigNumber& result);

    BigNumber T[12];
};

}  // namespace Brix::Pki
