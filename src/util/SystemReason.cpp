/*
 * Maps an errno value to a short Chinese phrase through a single switch, and builds a text from
 * the number and strerror for a value that has no case.
 */
#include "util/SystemReason.h"

#include <cerrno>
#include <cstring>

namespace util {

std::string systemReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return "磁盘已满";
#ifdef EDQUOT
    // EDQUOT is not defined on every platform, so the case is compiled only where the macro
    // exists.
    case EDQUOT:
        return "超出磁盘配额";
#endif
    case EROFS:
        return "文件系统只读";
    case EACCES:
    case EPERM:
        return "没有权限";
    case ENOENT:
        return "文件或设备不存在";
    case ENOTDIR:
        return "路径中有一段不是文件夹";
    case EISDIR:
        return "这是一个文件夹";
    case EEXIST:
        return "已经存在";
    case EBUSY:
        return "设备或资源正被占用";
    case EIO:
        return "输入/输出错误";
    case ENXIO:
        return "设备不存在或已断开";
    case ENODEV:
        return "设备不存在";
    case EAGAIN:
        return "资源暂时不可用";
    case EINTR:
        return "操作被中断";
    case ETIMEDOUT:
        return "连接超时";
    case ECONNREFUSED:
        return "连接被拒绝";
    case EHOSTUNREACH:
        return "无法到达主机";
    case ENETUNREACH:
        return "网络不可达";
    case ECONNRESET:
        return "连接被对方重置";
    case EPIPE:
        return "连接已断开";
    case EMFILE:
    case ENFILE:
        return "打开的文件过多";
    case ENAMETOOLONG:
        return "文件名过长";
    case EFBIG:
        return "文件过大";
    case ENOMEM:
        return "内存不足";
    case EINVAL:
        return "参数无效";
    default:
        break;
    }
    // The number is kept beside the strerror text, so the error can still be looked up when that
    // text is vague or in another language.
    return "系统错误 " + std::to_string(errorNumber) + "（" + std::strerror(errorNumber) + "）";
}

} // namespace util
