// Tests of the tiff reader (not yet written).
#include <gtest/gtest.h>
