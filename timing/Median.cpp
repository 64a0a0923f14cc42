/*
 * Partially sorts its own copy to find the middle value.
 */
#include "Median.h"

#include <algorithm>
#include <cstddef>

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Of four values this is index 2, the third smallest.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
