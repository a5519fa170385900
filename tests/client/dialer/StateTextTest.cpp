/*
 * Checks that CVpnDialer::StateText gives the Korean text for each dial state number in its table.
 * Any number outside the table, including values just past it and between its ranges, must give
 * "(ERROR)".
 */
#include "client/dialer/VpnDialer.h"

#include <gtest/gtest.h>

namespace {

struct StateCase {
    UINT state;
    const char* text; // UTF-8
};

class StateText : public testing::TestWithParam<StateCase> {};

TEST_P(StateText, GivesTheStatesText) {
    // The expected texts are written in UTF-8 and converted with FromUtf8 before comparing.
    EXPECT_EQ(CVpnDialer::StateText(GetParam().state), CString::FromUtf8(GetParam().text));
}

// Each case is named from its state number, as State8 or State8192.
INSTANTIATE_TEST_SUITE_P(
    Table, StateText,
    testing::Values(StateCase{0, "통신포트 여는중..."}, StateCase{1, "통신포트 열었습니다 연결중 입니다"},
                    StateCase{2, "디바이스에 연결중"}, StateCase{3, "디바이스에 연결되었습니다"},
                    StateCase{4, "모든 디바이스의 연결 완료"}, StateCase{5, "사용자명과 암호 확인중"},
                    StateCase{6, "인증내용 확인"}, StateCase{7, "새로운 사용자 확인자료 요청"},
                    StateCase{8, "인증 Callback "}, StateCase{9, "암호변경"},
                    StateCase{10, "네트워크에 등록중..."}, StateCase{11, "접속속도 산정중"},
                    StateCase{12, "확인요청 확정"}, StateCase{13, "재확인시작"}, StateCase{14, "인증완료"},
                    StateCase{15, "Callback 준비"}, StateCase{16, "모뎀초기화 대기중"},
                    StateCase{17, "Callback 대기"}, StateCase{18, "수행된 정보정상"},
                    StateCase{0x2000, "접속되었습니다."}, StateCase{0x2001, "접속해제"},
                    StateCase{19, "(ERROR)"}, StateCase{23, "(ERROR)"}, StateCase{4096, "(ERROR)"},
                    StateCase{4100, "(ERROR)"}, StateCase{8194, "(ERROR)"},
                    StateCase{0xFFFFFFFFu, "(ERROR)"}),
    [](const testing::TestParamInfo<StateCase>& info) { return "State" + std::to_string(info.param.state); });

// State 8's text ends in exactly one space, which must survive. Its first bytes show the text is
// held in CP949, not UTF-8.
TEST(StateTextBytes, AreCp949AndKeepTheTrailingSpace) {
    CString text = CVpnDialer::StateText(8);
    ASSERT_GT(text.GetLength(), 1);
    EXPECT_EQ(text[text.GetLength() - 1], ' ');
    EXPECT_NE(text[text.GetLength() - 2], ' ');
    // "인증" in CP949
    EXPECT_EQ(text.Left(4), CString("\xC0\xCE\xC1\xF5"));
}

} // namespace
