#pragma once
// How far apart two painted pictures look.
#include <cstdlib>

#include "make_assets/paint.h"

namespace ma::testing_support {

/// Fraction of pixels whose colour or coverage differs noticeably between two pictures; 1 when
/// their sizes differ.
inline float pictureDifference(const render::Picture& a, const render::Picture& b) {
    auto pa = a.toRgba8(), pb = b.toRgba8();
    if (pa.size() != pb.size()) return 1;
    int diff = 0;
    for (size_t i = 0; i < pa.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 4; ++k) d += std::abs(pa[i + k] - pb[i + k]);
        diff += d > 60;
    }
    return static_cast<float>(diff) / static_cast<float>(pa.size() / 4);
}

}  // namespace ma::testing_support
