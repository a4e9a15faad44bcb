#include "console/SystemText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace console;

// Qt Serial Port passes the C library's text on; the window gives the reason
// in its own words, or the text as it came when it has none.
TEST(SystemText, TheSystemsWordsInTheWindowsLanguage)
{
    const std::pair<int, const char*> cases[] = {
        {EAGAIN, "资源暂时不可用"},
        {EIO, "输入/输出错误"},
        {ENXIO, "设备不存在或已断开"},
        {EACCES, "没有权限"},
    };
    for (const auto& [number, words] : cases) {
        EXPECT_EQ(systemTextInWords(QString::fromLocal8Bit(std::strerror(number))),
                  QString::fromUtf8(words))
            << number;
    }
    EXPECT_EQ(systemTextInWords("The port is tired"), "The port is tired");
    EXPECT_EQ(systemTextInWords(""), "");
}

} // namespace
