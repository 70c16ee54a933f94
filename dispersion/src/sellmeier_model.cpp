// The three-term Sellmeier model (ITU-T G.650.1 / IEC 60793-1-42): the group delay of a
// fibre of length L is
//     tau(lambda) = A + B lambda^2 + C / lambda^2,
// with lambda0 = (C/B)^(1/4) and S0 = 8B/L. Written per metre with the model's own
// parameters: tau/L = S0/8 (lambda^2 + lambda0^4/lambda^2) + offset, and the dispersion is
// D(lambda) = S0/4 (lambda - lambda0^4/lambda^3).
//
// The fit multiplies every point by x = lambda^2, which turns the model into the
// polynomial y = x tau = p0 + p_dir x + p3 x^2 (p0 = C and p3 = B shared by both
// directions, p1 and p2 the delay offset of direction A and B), and solves the unweighted
// least-squares normal equations of that polynomial with a Cholesky factorisation.
//
// Arithmetic is single precision unless a step says otherwise; the build uses
// -ffp-contract=off, so the order of the operations below fixes the result bit for bit.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "dispersion/dispersion_model.h"

namespace dispersion {

namespace {

bool IsFinite(float value) noexcept {
    return (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) != 0x7F800000u;
}

// value^n in double precision, rounded to single precision.
float PowerAsFloat(float value, double n) noexcept {
    return static_cast<float>(std::pow(static_cast<double>(value), n));
}

}  // namespace

SellmeierModel::SellmeierModel() noexcept : DispersionModel(kModelKindSellmeier) {
    m_parametersSet = false;
    m_delayOffset = 0.0f;
}

void SellmeierModel::SetParameters(const FitResult& parameters) noexcept {
    DispersionModel::SetParameters(parameters);
    m_lambda0Pow4 = PowerAsFloat(m_result.Lambda0, 4.0);
    // The offset makes the delay per metre at RefWavelength equal to RefIOR / c.
    m_delayOffset = 0.0f;
    m_delayOffset = m_result.RefIOR / kSpeedOfLight - DelayAt(m_result.RefWavelength);
}

float SellmeierModel::DelayAt(float wavelength) const noexcept {
    if (!m_parametersSet || !(wavelength > 0.0f))
        return kNoDelay;
    const float x = wavelength * wavelength;
    return m_result.Slope0 / 8.0f * (x + m_lambda0Pow4 / x) + m_delayOffset;
}

double SellmeierModel::DispersionAt(float wavelength) const noexcept {
    if (!m_parametersSet)
        return 1.0;
    // No dispersion exists at a wavelength that is not positive (the formula would give an
    // infinity at 0); it is reported as not computed.
    if (!(wavelength > 0.0f))
        return NotComputedDouble();
    const float cube = PowerAsFloat(wavelength, 3.0);
    const float dispersion = m_result.Slope0 / 4.0f * (wavelength - m_lambda0Pow4 / cube);
    return static_cast<double>(dispersion);
}

double SellmeierModel::DispersionUncertaintyAt(float wavelength) const noexcept {
    if (IsNotComputed(m_result.Slope0Uncertainty) || IsNotComputed(m_result.Lambda0Uncertainty))
        return NotComputedDouble();
    const float uncertainty = UncertaintyWorker(wavelength);
    return IsNotComputed(uncertainty) ? NotComputedDouble() : static_cast<double>(uncertainty);
}

void SellmeierModel::PrepareData() noexcept {
    auto prepare = [](const Direction& dir, FitPoints& fit) {
        fit.count = 0;
        for (std::uint16_t i = 0; i < dir.count; ++i) {
            if (!dir.selected[i])
                continue;
            const float x = dir.wavelength[i] * dir.wavelength[i];
            fit.x[fit.count] = x;
            fit.y[fit.count] = x * dir.delay[i];
            fit.sigma[fit.count] = dir.sigma[i];
            ++fit.count;
        }
    };
    prepare(m_a, m_fitA);
    prepare(m_b, m_fitB);
}

Status SellmeierModel::Compute() noexcept {
    if (IsNotComputed(m_fiberLength))
        ComputeFiberLength();
    if (IsNotComputed(m_fiberLength) || m_fiberLength < 100.0f)
        return kStatusNotComputable;

    // The fit uses every point above 1% of the strongest received power and below 2500
    // times the smallest sigma of its direction.
    SelectPoints(0.01f, 2500.0f);
    if (m_a.count + m_b.count < 4)
        return kStatusNotComputable;

    PrepareData();
    // Four unknowns need four points that actually take part in the fit.
    if (m_fitA.count + m_fitB.count < kSystemSize)
        return kStatusNotComputable;

    if (!Normalise())
        return kStatusNotComputable;
    BuildNormalEquations();
    if (!Solve())
        return kStatusNotComputable;
    if (DeriveParameters() != kStatusOk)
        return kStatusNotComputable;
    m_result.RefChromaticDisp = static_cast<float>(DispersionAt(m_result.CDWavelength));
    return ComputeUncertainties();
}

bool SellmeierModel::Normalise() noexcept {
    // x and y are divided by their largest value (searched from 0). Both scales are always
    // computed; a scale below its threshold (all delays zero or negative give a y scale
    // of 0) makes the fit impossible.
    float xScale = 0.0f;
    float yScale = 0.0f;
    for (const FitPoints* fit : {&m_fitA, &m_fitB}) {
        for (std::uint16_t i = 0; i < fit->count; ++i) {
            if (fit->x[i] > xScale)
                xScale = fit->x[i];
            if (fit->y[i] > yScale)
                yScale = fit->y[i];
        }
    }
    m_xScale = xScale;
    m_yScale = yScale;
    const bool xOk = xScale >= 1e-13f;
    const bool yOk = yScale >= 1e-25f;
    for (FitPoints* fit : {&m_fitA, &m_fitB}) {
        for (std::uint16_t i = 0; i < fit->count; ++i) {
            if (xOk)
                fit->x[i] = fit->x[i] / xScale;
            if (yOk)
                fit->y[i] = fit->y[i] / yScale;
        }
    }
    return xOk && yOk;
}

void SellmeierModel::BuildNormalEquations() noexcept {
    struct Sums {
        float x = 0.0f, x2 = 0.0f, x3 = 0.0f, x4 = 0.0f, xy = 0.0f, x2y = 0.0f, y = 0.0f;
    };
    // Powers of x by successive products (x2 = x x, x3 = x2 x, x4 = x3 x); each sum is
    // accumulated in point order, one direction at a time.
    auto sum = [](const FitPoints& fit) {
        Sums s;
        for (std::uint16_t i = 0; i < fit.count; ++i) {
            const float x = fit.x[i];
            const float y = fit.y[i];
            const float x2 = x * x;
            const float x3 = x2 * x;
            const float x4 = x3 * x;
            s.x += x;
            s.x2 += x2;
            s.x3 += x3;
            s.x4 += x4;
            s.xy += x * y;
            s.x2y += x2 * y;
            s.y += y;
        }
        return s;
    };
    const Sums a = sum(m_fitA);
    const Sums b = sum(m_fitB);
    const float n = static_cast<float>(m_fitA.count + m_fitB.count);

    float (&m)[kSystemSize][kSystemSize] = m_matrix;
    m[0][0] = n;       m[0][1] = a.x;  m[0][2] = b.x;  m[0][3] = a.x2 + b.x2;
    m[1][0] = a.x;     m[1][1] = a.x2; m[1][2] = 0.0f; m[1][3] = a.x3;
    m[2][0] = b.x;     m[2][1] = 0.0f; m[2][2] = b.x2; m[2][3] = b.x3;
    m[3][0] = a.x2 + b.x2; m[3][1] = a.x3; m[3][2] = b.x3; m[3][3] = a.x4 + b.x4;
    m_rhs[0] = a.y + b.y;
    m_rhs[1] = a.xy;
    m_rhs[2] = b.xy;
    m_rhs[3] = a.x2y + b.x2y;
    for (float& p : m_solution)
        p = 0.0f;
}

bool SellmeierModel::Solve() noexcept {
    constexpr int n = kSystemSize;
    float (&m)[n][n] = m_matrix;

    // 1. Cholesky factorisation in place (the standard row-wise form): the factor L is
    //    left in the lower triangle, the upper triangle keeps the normal matrix.
    //    A pivot at or below n x FLT_EPSILON x the largest diagonal element (the default
    //    tolerance of LAPACK's pivoted Cholesky, xPSTRF) is rounding noise: the points do
    //    not determine the four coefficients (for instance only two distinct wavelengths
    //    in both directions), and a solution would be noise too.
    float maxDiagonal = 0.0f;
    for (int i = 0; i < n; ++i) {
        if (m[i][i] > maxDiagonal)
            maxDiagonal = m[i][i];
    }
    const float tolerance = static_cast<float>(n) * FLT_EPSILON * maxDiagonal;
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            float t = m[i][j];
            for (int k = i - 1; k >= 0; --k)
                t -= m[i][k] * m[j][k];
            if (i == j) {
                if (!(t > tolerance))
                    return false;
                m[i][i] = std::sqrt(t);
            } else {
                if (m[i][i] == 0.0f)
                    return false;
                m[j][i] = t / m[i][i];
            }
        }
    }

    // 2. W = inverse of L (lower triangular), then the inverse of the normal matrix as
    //    W^T W, kept for the uncertainties.
    float w[n][n] = {};
    for (int i = 0; i < n; ++i) {
        if (m[i][i] == 0.0f)
            return false;
        w[i][i] = 1.0f / m[i][i];
        for (int j = i + 1; j < n; ++j) {
            float s = 0.0f;
            for (int k = i; k < j; ++k)
                s += m[j][k] * w[k][i];
            const float t = -s;
            if (m[j][j] == 0.0f)
                return false;
            w[j][i] = t / m[j][j];
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            float s = 0.0f;
            for (int k = j; k < n; ++k)
                s += w[k][j] * w[k][i];
            m_inverse[j][i] = s;
            m_inverse[i][j] = s;
        }
    }

    // 3. Forward substitution L z = rhs, then back substitution L^T p = z.
    float z[n] = {};
    for (int i = 0; i < n; ++i) {
        float s = m_rhs[i];
        for (int k = i - 1; k >= 0; --k)
            s -= m[i][k] * z[k];
        if (m[i][i] == 0.0f)
            return false;
        z[i] = s / m[i][i];
    }
    float p[n] = {};
    for (int i = n - 1; i >= 0; --i) {
        float s = z[i];
        for (int k = i + 1; k < n; ++k)
            s -= m[k][i] * p[k];
        if (m[i][i] == 0.0f)
            return false;
        p[i] = s / m[i][i];
    }
    // A solution with an infinity or NaN (from a nearly singular system) is no fit.
    for (int i = 0; i < n; ++i) {
        if (!IsFinite(p[i]))
            return false;
        m_solution[i] = p[i];
    }
    return true;
}

Status SellmeierModel::DeriveParameters() noexcept {
    const float p0 = m_solution[0];
    const float p3 = m_solution[3];
    const float length = m_fiberLength;
    if (m_xScale < 1e-37f || std::fabs(p3) < 1e-37f || IsNotComputed(length))
        return kStatusNotComputable;

    // Both results are derived first and stored together, so a refused fit leaves the
    // previous values whole.
    float slope0 = m_result.Slope0;
    if (length > 0.0f)
        slope0 = 8.0f / length * m_yScale / (m_xScale * m_xScale) * p3;
    const float ratio = p0 / p3;
    if (!(ratio > 0.0f))
        return kStatusNotComputable;
    // lambda0 = (C/B)^(1/4), power and root in double precision.
    const float lambda0 = static_cast<float>(std::pow(static_cast<double>(ratio), 0.25) *
                                             std::sqrt(static_cast<double>(m_xScale)));
    if (!IsFinite(slope0) || !IsFinite(lambda0))
        return kStatusNotComputable;

    m_result.Slope0 = slope0;
    m_result.Lambda0 = lambda0;
    // Re-applies the block so that DelayAt and DispersionAt use the fitted values.
    SetParameters(m_result);
    return kStatusOk;
}

Status SellmeierModel::ComputeUncertainties() noexcept {
    const float length = m_fiberLength;
    if (IsNotComputed(length))
        return kStatusNotComputable;

    // First-order propagation of each point's sigma through the linear least-squares
    // solution: the sensitivity of p to the point's normalised y is Inv [1, x, x^2]^T, and
    // dy/d(delay) = x xScale / yScale.
    const float p0 = m_solution[0];
    const float p3 = m_solution[3];
    const float xScale2 = m_xScale * m_xScale;
    const float lambda0Cube = PowerAsFloat(m_result.Lambda0, 3.0);
    float sumSlope = 0.0f;
    float sumLambda0 = 0.0f;
    int k = 0;
    for (int c = 1; c <= 2; ++c) {
        const FitPoints& fit = c == 1 ? m_fitA : m_fitB;
        for (std::uint16_t i = 0; i < fit.count; ++i, ++k) {
            const float x = fit.x[i];
            const float x2 = x * x;
            const float x3 = x2 * x;
            const float g0 = (m_inverse[0][0] * x + m_inverse[0][c] * x2 + m_inverse[0][3] * x3) *
                             m_xScale / m_yScale;
            const float g3 = (m_inverse[3][0] * x + m_inverse[3][c] * x2 + m_inverse[3][3] * x3) *
                             m_xScale / m_yScale;
            // d(lambda0) = xScale^2 (p3 dp0 - p0 dp3) / (4 lambda0^3 p3^2).
            const float h = (p3 * g0 - p0 * g3) * xScale2 / (4.0f * lambda0Cube * (p3 * p3));
            m_sensitivityP3[k] = g3;
            m_sensitivityLambda0[k] = h;
            const float sigma = fit.sigma[i];
            const float gs = g3 * sigma;
            const float hs = h * sigma;
            sumSlope += gs * gs;
            sumLambda0 += hs * hs;
        }
    }
    if (length > 0.0f)
        m_result.Slope0Uncertainty = 8.0f / length * m_yScale / xScale2 * std::sqrt(sumSlope);
    if (sumLambda0 >= 0.0f)
        m_result.Lambda0Uncertainty = std::sqrt(sumLambda0);
    m_result.CDUncertainty = UncertaintyWorker(m_result.CDWavelength);
    return kStatusOk;
}

float SellmeierModel::UncertaintyWorker(float wavelength) const noexcept {
    const float length = m_fiberLength;
    if (IsNotComputed(length) || !(length > 0.0f) || !(wavelength > 0.0f))
        return NotComputedMarker();
    // dD = (lambda/4) dS0 - (S0 dlambda0 + (lambda0/4) dS0) lambda0^3 / lambda^3.
    const float k = 8.0f / length * m_yScale / (m_xScale * m_xScale);
    const float s0 = m_result.Slope0;
    const float lambda0 = m_result.Lambda0;
    const float cubeRatio = PowerAsFloat(lambda0, 3.0) / PowerAsFloat(wavelength, 3.0);
    const int selected = m_fitA.count + m_fitB.count;
    float sum = 0.0f;
    for (int i = 0; i < selected; ++i) {
        const float sigma = i < m_fitA.count ? m_fitA.sigma[i] : m_fitB.sigma[i - m_fitA.count];
        const float s = k * m_sensitivityP3[i];
        const float t = wavelength / 4.0f * s -
                        (s0 * m_sensitivityLambda0[i] + lambda0 / 4.0f * s) * cubeRatio;
        sum += t * t * (sigma * sigma);
    }
    return std::sqrt(sum);
}

}  // namespace dispersion
