#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The value below which the fraction q of the sorted values lie (nearest
// rank); the values must not be empty.
inline double Quantile(const std::vector<double>& sorted, double q)
{
    const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank > 0 ? rank - 1 : 0)];
}
