// The hand-made fixtures of the old stored and LZSS methods (tests/data, made by
// make_old_method_fixtures.py): listed by l and v, tested by t, extracted by x, e and p as
// the other methods are, and extracted to the same bytes by lhasa.
#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "unlha_errors.h"

namespace unlha::test {
namespace {

const std::string kData = RENZOKU_TEST_DATA;
const std::string kUnlha = std::string(RENZOKU_BIN_DIR) + "/unlha";

struct OldMethodCase {
    const char *file;
    const char *method;
    const char *member; // as stored (lhasa writes level-0 upper-case names in lower case)
    std::string data;
};

const std::string kPm0Text = "A member stored by PMarc's -pm0- method.\n";

class OldMethods : public ::testing::TestWithParam<OldMethodCase> {};

TEST_P(OldMethods, ReadLikeEveryOtherMethodAndAsLhasaReadsThem)
{
    const OldMethodCase &c = GetParam();
    const std::string archive = kData + "/" + c.file;
    for (const char *cmd : {"l", "v"}) {
        RecordingOutput out;
        EXPECT_EQ(run(std::string(cmd) + " " + archive, &out), 0) << cmd << out.errors;
        EXPECT_NE(out.lines.find(c.member), std::string::npos) << cmd << "\n" << out.lines;
        if (cmd[0] == 'v') {
            EXPECT_NE(out.lines.find(c.method), std::string::npos) << out.lines;
        }
    }
    RecordingOutput tested;
    EXPECT_EQ(run("t " + archive, &tested), 0) << tested.errors;

    TempDir dir;
    EXPECT_EQ(run("x " + archive + " " + dir.path() + "/x/"), 0);
    EXPECT_EQ(filesBelow(dir / "x"), (std::map<std::string, std::string>{{c.member, c.data}}));
    EXPECT_EQ(run("e " + archive + " " + dir.path() + "/e/"), 0);
    EXPECT_EQ(filesBelow(dir / "e"), (std::map<std::string, std::string>{{c.member, c.data}}));
    std::string printed;
    EXPECT_EQ(shell(kUnlha + " p " + archive + " 2>/dev/null", &printed), 0);
    EXPECT_EQ(printed, c.data);

    int status = -1;
    const std::map<std::string, std::string> theirs = extractWith("lhasa", archive, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs.begin()->second, c.data);
}

INSTANTIATE_TEST_SUITE_P(TestData, OldMethods,
                         ::testing::Values(OldMethodCase{"pm0_h0_made.lzh", "-pm0-", "PMARC.TXT", kPm0Text},
                                           OldMethodCase{"pm0_h2_made.lzh", "-pm0-", "PMARC.TXT", kPm0Text},
                                           // The 18 ring bytes at the first write position start as zeros.
                                           OldMethodCase{"lz5_zero_window_h0_made.lzh", "-lz5-", "ZEROS.BIN",
                                                         std::string(18, '\0')}),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// Damaged data of these methods is reported as damaged, and nothing is left behind.
TEST(OldMethodsDamaged, ShortStoredDataIsReportedNeverCreated)
{
    TempDir dir;
    const std::string whole = readFile(kData + "/pm0_h2_made.lzh");
    writeFile(dir / "cut.lzh", whole.substr(0, whole.size() - 10));
    RecordingOutput out;
    const int code = run("x " + (dir / "cut.lzh") + " " + dir.path() + "/out/", &out);
    EXPECT_TRUE(code == UNLHA_ERROR_DAMAGED || code == UNLHA_ERROR_CRC) << std::hex << code << out.errors;
    EXPECT_NE(out.errors.find("PMARC.TXT"), std::string::npos) << out.errors;
    EXPECT_FALSE(exists(dir / "out/PMARC.TXT"));
}

} // namespace
} // namespace unlha::test
