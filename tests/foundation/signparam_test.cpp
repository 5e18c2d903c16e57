// The parameter block: its layout as the host fills it, and the bounded append of the SM2
// window side-file path.
#include "foundation/signparam.h"

#include <cstring>
#include <string>

#include "support/options_env.h"

extern "C" size_t QlTestCLayoutSize(void);

namespace {

class SignParamTest : public OptionsTest {};

TEST_F(SignParamTest, LayoutIsTheSameInC) { EXPECT_EQ(QlTestCLayoutSize(), sizeof(SignPDFParamEx)); }

TEST_F(SignParamTest, SideFilePathIsAppendedWithinTheField) {
    struct Case {
        size_t oldLength;
        size_t pathLength;
        bool fits;
    } cases[] = {
        {0, 40, true},
        {10, 40, true},    // appended after the old text
        {200, 59, true},   // 259 characters and the NUL fill the field
        {200, 60, false},  // one byte too many
        {0, 260, false},
        {259, 0, true},
    };
    for (const Case& c : cases) {
        SignPDFParamEx param;
        std::memset(&param, 0x55, sizeof(param));
        std::memset(param.szSM2WindowFile, 'o', c.oldLength);
        param.szSM2WindowFile[c.oldLength] = '\0';
        SignPDFParamEx before = param;
        std::string path(c.pathLength, 'p');

        EXPECT_EQ(ql::AppendSM2WindowFile(param, path), c.fits) << c.oldLength << "+" << c.pathLength;
        if (c.fits) {
            EXPECT_EQ(ql::ParamText(param.szSM2WindowFile), std::string(c.oldLength, 'o') + path);
        } else {
            EXPECT_EQ(std::memcmp(&param, &before, sizeof(param)), 0);
        }
        // Nothing outside the field is touched.
        EXPECT_EQ(std::memcmp(&param.nTimeStampSource, &before.nTimeStampSource, 4), 0);
        EXPECT_EQ(std::memcmp(&param.nOutMode, &before.nOutMode, 4), 0);
    }
}

TEST_F(SignParamTest, FieldWithoutTerminatorIsReadWithinItsBounds) {
    SignPDFParamEx param;
    std::memset(&param, 'x', sizeof(param));
    EXPECT_EQ(ql::ParamText(param.szSM2WindowFile), std::string(260, 'x'));
    EXPECT_EQ(ql::ParamText(param.szSignatureVersion), std::string(20, 'x'));
    EXPECT_FALSE(ql::AppendSM2WindowFile(param, "a"));  // a full field takes nothing more
}

}  // namespace
