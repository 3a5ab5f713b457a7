#pragma once

#include "CurveCompressor.h"

#include <cmath>

/** The smallest magnitude whose level, as the engine measures it at 0 dB input gain, is at least levelDb. */
inline double magnitudeAtLeast (double levelDb)
{
    const CurveCompressor engine;
    double m = std::pow (10.0, levelDb / 20.0);

    while (engine.levelOf (m) < levelDb)
        m = std::nextafter (m, 2.0);

    while (engine.levelOf (std::nextafter (m, 0.0)) >= levelDb)
        m = std::nextafter (m, 0.0);

    return m;
}
