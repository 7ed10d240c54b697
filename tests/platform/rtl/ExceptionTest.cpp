/*
 * Checks that a conversion error caught as the base exception keeps its message in both Message()
 * and what().
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesItsMessageAndIsCaughtAsTheBase) {
    try {
        throw rtl::EConvertError("'x' is not a valid integer value");
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}
