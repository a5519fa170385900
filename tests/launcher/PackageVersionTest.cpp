// Version stamps: what reads as a version, and the order numbers compare in.
#include "launcher/PackageVersion.h"

#include <gtest/gtest.h>

namespace qvpn::launcher {
namespace {

// A pair of stamps in which `older` must compare below `newer`; both must parse.
struct Order {
    const char* older;
    const char* newer;
};

class PackageVersionOrderTest : public testing::TestWithParam<Order> {};

// Checks the order in both directions and that a version equals itself, so Compare must give
// opposite signs for each pair.
TEST_P(PackageVersionOrderTest, ComparesNumberByNumber) {
    PackageVersion older, newer;
    ASSERT_TRUE(PackageVersion::Parse(GetParam().older, &older));
    ASSERT_TRUE(PackageVersion::Parse(GetParam().newer, &newer));
    EXPECT_LT(older.Compare(newer), 0);
    EXPECT_GT(newer.Compare(older), 0);
    EXPECT_EQ(older.Compare(older), 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PackageVersionOrderTest,
                         testing::Values(Order{"1.0.9", "1.0.10"}, Order{"1.0.0", "1.0.1\n"},
                                         Order{"0.9.99", "1.0"}, Order{"1.0", "1.0.0.1"}, Order{"2", "10"},
                                         Order{"1.2.3", "1.3"}, Order{"999999998", "999999999"}));

// Missing trailing components and leading zeros in a number make no difference, so "1.0",
// "1.0.0\n" and "01.000.0" are one version.
TEST(PackageVersionTest, TrailingZerosAndLeadingZerosAreEqual) {
    PackageVersion a, b, c;
    ASSERT_TRUE(PackageVersion::Parse("1.0", &a));
    ASSERT_TRUE(PackageVersion::Parse("1.0.0\n", &b));
    ASSERT_TRUE(PackageVersion::Parse("01.000.0", &c));
    EXPECT_EQ(a.Compare(b), 0);
    EXPECT_EQ(b.Compare(c), 0);
}

class PackageVersionRejectTest : public testing::TestWithParam<const char*> {};

TEST_P(PackageVersionRejectTest, IsNoVersion) {
    PackageVersion version;
    // The output starts at 7.7 so that the check below can show a refused text leaves it
    // untouched.
    ASSERT_TRUE(PackageVersion::Parse("7.7", &version));
    EXPECT_FALSE(PackageVersion::Parse(GetParam(), &version)) << GetParam();
    PackageVersion seven;
    ASSERT_TRUE(PackageVersion::Parse("7.7", &seven));
    EXPECT_EQ(version.Compare(seven), 0) << "a refused text changed the version";
}

// Refused texts include empty parts, leading or trailing dots, blanks, a carriage return, a second
// line break, any other character, and the ten-digit "1234567890", while the nine-digit
// "999999999" above still parses.
INSTANTIATE_TEST_SUITE_P(Texts, PackageVersionRejectTest,
                         testing::Values("", "\n", "1.0.0\n\n", "1..0", ".1", "1.", "v1.0", "1.0 ", " 1.0",
                                         "1.0\r\n", "1.0-1", "1,0", "-1", "1234567890", "1.0\n1.1"));

} // namespace
} // namespace qvpn::launcher
