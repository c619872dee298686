// Tests of the fits reader (not yet written).
#include <gtest/gtest.h>
