/*
 * The first Add fixes the start and later ones move the end, until Close empties it.
 */
#include "LaterSampleStretch.h"

#include <utility>

void CLaterSampleStretch::Add(double from, double to)
{
    if (m_stretch.steps == 0)
        m_stretch.from = from;
    m_stretch.to = to;
    ++m_stretch.steps;
}

CLaterSampleStretch::Stretch CLaterSampleStretch::Close()
{
    return std::exchange(m_stretch, Stretch{});
}
