#pragma once

// The median every probe and benchmark reports: of an even count the upper of the two middle
// values, so that it is always a figure that was measured and never the mean of two. 0 of none.

#include <vector>

double Median(std::vector<double> values);
