#include "render/shader_source.h"

namespace gh {
namespace {

// Kept to what both Microsoft's compiler and Wine's accept: no loops, no
// isnan or countbits; the nine Catmull-Rom taps are written out.
constexpr char kShaderSource[] = R"hlsl(
Texture2D t0 : register(t0);
Texture2D t1 : register(t1);
SamplerState sl : register(s0);
SamplerState sp : register(s1);

cbuffer C : register(b0)
{
    float yOff;
    float yScale;
    float cScale;
    float matrixId;
    float2 srcSize;
    float2 dstSize;
    float lod;
    float sharp;
    float field;
    float outMode;
    float transfer;
    float peak;
    float cMid;
    float pad;
    float2 dstOrigin;
    float2 pad2;
};

struct VsOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

// One triangle that covers the viewport; uv runs 0..1 top to bottom.
VsOut vs(uint id : SV_VertexID)
{
    VsOut o;
    o.uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(o.uv.x * 2.0 - 1.0, 1.0 - o.uv.y * 2.0, 0.0, 1.0);
    return o;
}

float3 yuv(float y, float cb, float cr)
{
    float yy = (y - yOff) * yScale;
    float u = (cb - cMid) * cScale;
    float v = (cr - cMid) * cScale;
    float3 rgb;
    if (matrixId < 0.5)
        rgb = float3(yy + 1.402 * v, yy - 0.344136 * u - 0.714136 * v, yy + 1.772 * u);
    else if (matrixId < 1.5)
        rgb = float3(yy + 1.5748 * v, yy - 0.1873 * u - 0.4681 * v, yy + 1.8556 * u);
    else
        rgb = float3(yy + 1.4746 * v, yy - 0.16455 * u - 0.57135 * v, yy + 1.8814 * u);
    return saturate(rgb);
}

// 4:2:0: chroma sample i sits on luma column 2i, chroma row j half-way
// between luma rows 2j and 2j + 1.
float3 px_nv12(int2 p)
{
    float y = t0.Load(int3(p, 0)).r;
    float2 chromaSize = ceil(srcSize * 0.5);
    float2 at = float2((p.x * 0.5 + 0.5) / chromaSize.x, (p.y * 0.5 + 0.25) / chromaSize.y);
    float2 c = t1.SampleLevel(sl, at, 0.0).rg;
    return yuv(y, c.x, c.y);
}

// 4:2:2: a texel holds two pixels; odd pixels take the mean of their own
// chroma and the next texel's, the last texel's own at the right edge.
float4 texel_422(int tx, int y, bool uyvy)
{
    float4 t = t0.Load(int3(tx, y, 0));
    return uyvy ? t.grab : t;
}

float3 px_422(int2 p, bool uyvy)
{
    int tx = p.x >> 1;
    float4 t = texel_422(tx, p.y, uyvy);
    if ((p.x & 1) == 0)
        return yuv(t.x, t.y, t.w);
    int last = int(ceil(srcSize.x * 0.5)) - 1;
    float4 n = texel_422(min(tx + 1, last), p.y, uyvy);
    return yuv(t.z, (t.y + n.y) * 0.5, (t.w + n.w) * 0.5);
}

float3 px_yuy2(int2 p)
{
    return px_422(p, false);
}

float3 px_uyvy(int2 p)
{
    return px_422(p, true);
}

float3 px_bgra(int2 p)
{
    float3 rgb = t0.Load(int3(p, 0)).rgb;
    return saturate((rgb - yOff) * yScale);
}

// The rows to read for output row p.y: its own, or for a row of the missing
// field the rows above and below (only one of them at the top or bottom).
int2 field_rows(int2 p)
{
    if (field >= 0.0 && (p.y & 1) != int(field))
    {
        int a = p.y - 1;
        int b = p.y + 1;
        if (a < 0)
            a = b;
        if (b >= int(srcSize.y))
            b = a;
        return int2(a, b);
    }
    return int2(p.y, p.y);
}

// dstOrigin: where pixel (0, 0) of the picture lands in the target. The
// software rasteriser runs both sides of a branch that is not the same for
// a whole block of pixels, so a progressive picture gets a program of its
// own without the field rows: the same sums on the same samples, and on the
// software rasteriser a 1080p conversion costs about a fifth less CPU.
#define ENTRY(name, progressive_name, px) \
float4 name(VsOut i) : SV_Target \
{ \
    int2 p = int2(i.pos.xy - dstOrigin); \
    int2 r = field_rows(p); \
    if (r.x == r.y) \
        return float4(px(int2(p.x, r.x)), 1.0); \
    return float4((px(int2(p.x, r.x)) + px(int2(p.x, r.y))) * 0.5, 1.0); \
} \
float4 progressive_name(VsOut i) : SV_Target \
{ \
    return float4(px(int2(i.pos.xy - dstOrigin)), 1.0); \
}

ENTRY(ps_nv12, ps_nv12_progressive, px_nv12)
ENTRY(ps_yuy2, ps_yuy2_progressive, px_yuy2)
ENTRY(ps_uyvy, ps_uyvy_progressive, px_uyvy)
ENTRY(ps_bgra, ps_bgra_progressive, px_bgra)

// Catmull-Rom from nine bilinear taps: the two middle weights of each axis
// share one tap placed between their texels.
float3 catmull(float2 uv)
{
    float2 s = uv * srcSize;
    float2 tc = floor(s - 0.5) + 0.5;
    float2 f = s - tc;
    float2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    float2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    float2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    float2 w3 = f * f * (-0.5 + 0.5 * f);
    float2 w12 = w1 + w2;
    float2 c0 = (tc - 1.0) / srcSize;
    float2 c12 = (tc + w2 / w12) / srcSize;
    float2 c3 = (tc + 2.0) / srcSize;
    float3 col = t0.SampleLevel(sl, float2(c0.x, c0.y), 0.0).rgb * (w0.x * w0.y);
    col += t0.SampleLevel(sl, float2(c12.x, c0.y), 0.0).rgb * (w12.x * w0.y);
    col += t0.SampleLevel(sl, float2(c3.x, c0.y), 0.0).rgb * (w3.x * w0.y);
    col += t0.SampleLevel(sl, float2(c0.x, c12.y), 0.0).rgb * (w0.x * w12.y);
    col += t0.SampleLevel(sl, float2(c12.x, c12.y), 0.0).rgb * (w12.x * w12.y);
    col += t0.SampleLevel(sl, float2(c3.x, c12.y), 0.0).rgb * (w3.x * w12.y);
    col += t0.SampleLevel(sl, float2(c0.x, c3.y), 0.0).rgb * (w0.x * w3.y);
    col += t0.SampleLevel(sl, float2(c12.x, c3.y), 0.0).rgb * (w12.x * w3.y);
    col += t0.SampleLevel(sl, float2(c3.x, c3.y), 0.0).rgb * (w3.x * w3.y);
    return saturate(col);
}

// Integer-looking enlargement: the blend between two texels is squeezed into
// the one output pixel that straddles their edge.
float3 sharp_bilinear(float2 uv)
{
    float2 scale = max(dstSize / srcSize, 1.0);
    float2 t = uv * srcSize;
    float2 fl = floor(t);
    float2 d = (t - fl) - 0.5;
    float2 r = 0.5 - 0.5 / scale;
    float2 f = (d - clamp(d, -r, r)) * scale + 0.5;
    return t0.SampleLevel(sl, (fl + f) / srcSize, 0.0).rgb;
}

float3 pq_nits(float3 e)
{
    float m1 = 0.1593017578125;
    float m2 = 78.84375;
    float c1 = 0.8359375;
    float c2 = 18.8515625;
    float c3 = 18.6875;
    float3 p = pow(max(e, 0.0), 1.0 / m2);
    return 10000.0 * pow(max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

float3 hlg_nits(float3 e)
{
    float a = 0.17883277;
    float b = 0.28466892;
    float c = 0.55991073;
    float3 high = (exp((e - c) / a) + b) / 12.0;
    float3 lin = float3(e.r <= 0.5 ? e.r * e.r / 3.0 : high.r,
                        e.g <= 0.5 ? e.g * e.g / 3.0 : high.g,
                        e.b <= 0.5 ? e.b * e.b / 3.0 : high.b);
    float ys = 0.2627 * lin.r + 0.6780 * lin.g + 0.0593 * lin.b;
    return 1000.0 * lin * pow(max(ys, 0.000001), 0.2);
}

float3 output(float3 col)
{
    if (outMode < 0.5)
        return col;
    float3 nits = transfer < 1.5 ? pq_nits(col) : hlg_nits(col);
    float3 lin = float3(dot(float3(1.6605, -0.5876, -0.0728), nits),
                        dot(float3(-0.1246, 1.1329, -0.0083), nits),
                        dot(float3(-0.0182, -0.1006, 1.1187), nits));
    if (outMode > 1.5)
        return lin / 80.0;
    float3 x = max(lin / 203.0, 0.0);
    float l = dot(float3(0.2126, 0.7152, 0.0722), x);
    float lm = l * (1.0 + l / (peak * peak)) / (1.0 + l);
    if (l > 0.0)
        x = x * (lm / l);
    float mx = max(x.r, max(x.g, x.b));
    if (mx > 1.0)
        x = lm + (x - lm) * saturate((1.0 - lm) / max(mx - lm, 0.0001));
    return pow(saturate(x), 1.0 / 2.2);
}

float4 ps_scale(VsOut i) : SV_Target
{
    float3 col;
    if (lod > 0.001)
        col = t0.SampleLevel(sl, i.uv, lod).rgb;
    else if (sharp > 0.5)
        col = sharp_bilinear(i.uv);
    else
        col = catmull(i.uv);
    return float4(output(col), 1.0);
}
)hlsl";

}  // namespace

std::string_view shader_source() { return {kShaderSource, sizeof(kShaderSource) - 1}; }

}  // namespace gh
