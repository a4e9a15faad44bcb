/*
 * Holds the fixed texts for the window title, the lamp tip and the message boxes, including the
 * refusals made from operator input. They are inline, so each source file that includes the header
 * shares one object per text.
 */
#pragma once

#include <QString>

// The window's own texts for its message boxes, exactly as operators know them.
namespace MessageTexts {
inline const QString appTitle = QStringLiteral("WX7140D风向传感器工具软件");
inline const QString lampTip = QStringLiteral("数据采集通讯状态指示");

inline const QString badStation = QStringLiteral("你输入的设备地址格式有误!");
inline const QString badFunction = QStringLiteral("你输入的功能码格式有误!");
inline const QString badLength = QStringLiteral("你输入的数据长度格式有误!");
inline const QString badStart = QStringLiteral("你输入的起始地址格式有误!");
// The range repeats the limits measurementQuery() checks; change both together.
inline const QString lengthRange = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-24!");
inline const QString badInterval =
    QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
inline const QString portNotOpen = QStringLiteral("打开串口出错，请确定串口是否已被占用");

inline const QString badValue = QStringLiteral("你输入的值有误!");

inline const QString badOldAddress = QStringLiteral("你输入的原设备地址格式有误!");
inline const QString badNewAddress = QStringLiteral("你输入的目标设备地址格式有误!");
// Differs from the next text only by the closing mark, so a comparison must use the whole string.
inline const QString addressBelowOne = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
inline const QString addressAbove35 = QStringLiteral("请指定正确的设备地址，正确值范围为1-35!");

inline const QString choosePort = QStringLiteral("请选择端口");
inline const QString portInUse = QStringLiteral("所选的串行端口已被其他设备所使用!");
inline const QString saved = QStringLiteral("串口设置保存成功");
// The %1 has to be filled with arg() before showing.
inline const QString notSaved = QStringLiteral("串口设置未保存：%1");
inline const QString systemInfo = QStringLiteral("系统信息");
inline const QString systemNotice = QStringLiteral("系统提示");
inline const QString trafficNotSaved = QStringLiteral("通讯记录未能保存到 %1：%2");
} // namespace MessageTexts
