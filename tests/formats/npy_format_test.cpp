// Tests of the npy reader (not yet written).
#include <gtest/gtest.h>
