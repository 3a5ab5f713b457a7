#pragma once

#include <cmath>

/** The smallest magnitude whose level, 20 log10 of it as the engine measures, is at least levelDb. */
inline double magnitudeAtLeast (double levelDb)
{
    double m = std::pow (10.0, levelDb / 20.0);

    while (20.0 * std::log10 (m) < levelDb)
        m = std::nextafter (m, 2.0);

    while (20.0 * std::log10 (std::nextafter (m, 0.0)) >= levelDb)
        m = std::nextafter (m, 0.0);

    return m;
}
