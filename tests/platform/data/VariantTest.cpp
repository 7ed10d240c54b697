// Text values are held in place up to a length and in a block of their own beyond it; copies, moves
// and assignments across that line must keep every byte and the zero byte after the text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/data/Variant.h"

using data::Variant;

namespace {

std::string TextOf(size_t length, char fill) {
    std::string text(length, fill);
    if (length > 2) text[length / 2] = '\0';  // an embedded zero byte is kept like any other
    return text;
}

void ExpectText(const Variant& v, const std::string& want) {
    ASSERT_TRUE(v.IsString());
    EXPECT_EQ(std::string(v.StringRef()), want);
    EXPECT_EQ(v.StringRef().data()[want.size()], '\0');
}

}  // namespace

TEST(VariantTest, TextKeepsEveryByteAcrossCopiesMovesAndAssignments) {
    const size_t lengths[] = {0, 1, Variant::InlineCapacity, Variant::InlineCapacity + 1, 1000};
    for (const size_t a : lengths) {
        for (const size_t b : lengths) {
            SCOPED_TRACE(std::to_string(a) + " over " + std::to_string(b));
            const std::string textA = TextOf(a, 'a'), textB = TextOf(b, 'b');
            const Variant source(textA);
            ExpectText(source, textA);

            Variant copy(source);
            ExpectText(copy, textA);
            Variant target(textB);
            target = copy;
            ExpectText(target, textA);
            ExpectText(copy, textA);

            Variant moved(std::move(copy));
            ExpectText(moved, textA);
            Variant other(textB);
            other = std::move(moved);
            ExpectText(other, textA);
            Variant& self = other;
            other = self;
            ExpectText(other, textA);
            other = Variant(42);
            EXPECT_EQ(other.IntegerRef(), 42);
            ExpectText(source, textA);
        }
    }
}

TEST(VariantTest, NumbersAndNullSurviveARowOfMixedValues) {
    std::vector<Variant> row{Variant(),       Variant(-7), Variant(2.5), Variant(true), Variant(std::string(200, 'x')),
                             Variant("short")};
    const std::vector<Variant> copy = row;
    row.resize(100);  // regrowth moves every value
    EXPECT_TRUE(row[0].IsNull());
    EXPECT_EQ(row[1].IntegerRef(), -7);
    EXPECT_EQ(row[2].FloatRef(), 2.5);
    EXPECT_TRUE(row[3].BooleanRef());
    EXPECT_EQ(row[4].StringRef(), std::string(200, 'x'));
    EXPECT_EQ(row[5].StringRef(), "short");
    for (size_t i = 0; i < copy.size(); ++i) EXPECT_TRUE(row[i] == copy[i]) << i;
    EXPECT_TRUE(row[6].IsNull());
}
