#pragma once
// The shader program of both picture passes, compiled at device creation.
#include <string_view>

namespace gh {

// HLSL for vs_4_0 / ps_4_0. Entry points: vs, ps_nv12, ps_yuy2, ps_uyvy,
// ps_bgra (any conversion, deinterlacing included), the same names with
// _progressive (progressive pictures only), ps_scale. Resources: textures
// t0, t1, linear sampler sl (s0), point sampler sp (s1), constants C (b0,
// see ShaderConstants).
std::string_view shader_source();

}  // namespace gh
