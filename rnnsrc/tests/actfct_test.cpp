/*
 * Checks ActFct::fermi and ActFct::linSat at fixed points, from zero to far beyond the clipping
 * limits, and linSat with NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RNN.h"

TEST(RnnActFct, FermiAndLinSat)
{
    struct Case { double x; float fermi; float linSat; };
    const Case cases[] = {
        {0.0, 0.5f, 0.0f},
        {1.0, 0.7310586f, 1.0f},
        {-1.0, 0.26894142f, -1.0f},
        {0.25, 0.5621765f, 0.25f},
        {-3.0, 0.047425874f, -1.0f},
        {1000.0, 1.0f, 1.0f},
        {-1000.0, 0.0f, -1.0f},
    };
    for (const Case &c : cases) {
        // A tolerance for the rounded exponential; linSat must match exactly.
        EXPECT_NEAR(ActFct::fermi(c.x), c.fermi, 1e-7f) << c.x;
        EXPECT_EQ(ActFct::linSat(c.x), c.linSat) << c.x;
    }
    EXPECT_TRUE(std::isnan(ActFct::linSat(std::numeric_limits<double>::quiet_NaN())));
}
