// Tests of the hdf5 reader (not yet written).
#include <gtest/gtest.h>
