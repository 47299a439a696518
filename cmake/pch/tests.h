// GoogleTest, precompiled for the test programs (cmake/Precompiled.cmake). QTest stays out: what
// it declares depends on whether the program links Qt Widgets.
#include <gtest/gtest.h>
