/*
 * Translates two separate sets of codes into text for Publisher's reports: libmosquitto's results
 * for a failed or lost connection, and the broker's own CONNACK answer. Codes without a wording of
 * their own still yield a message that carries the number.
 */
#include "feed/MqttReason.h"

#include "util/SystemReason.h"

#include <mosquitto.h>

#include <cerrno>

namespace feed {

std::string mosquittoReason(int result, int errorNumber)
{
    switch (result) {
    case MOSQ_ERR_ERRNO:
        // The caller must save errno right after the failing call, since later calls may overwrite
        // it.
        return util::systemReason(errorNumber);
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return "无法解析服务器的主机名";
    case MOSQ_ERR_CONN_LOST:
        return "服务器关闭了连接";
    case MOSQ_ERR_NO_CONN:
        return "没有连接";
    case MOSQ_ERR_KEEPALIVE:
        return "服务器长时间没有应答";
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return "TLS 连接失败（服务器证书不被信任，或服务器不使用 TLS）";
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
        return "服务器的应答不合 MQTT 协议";
    case MOSQ_ERR_NOMEM:
        // Uses the system's wording for ENOMEM, whatever errorNumber holds.
        return util::systemReason(ENOMEM);
    case MOSQ_ERR_CONN_REFUSED:
        return "服务器拒绝连接";
    case MOSQ_ERR_AUTH:
        return "用户名或口令错误";
    case MOSQ_ERR_ACL_DENIED:
        return "没有向该主题发布的权限";
    default:
        break;
    }
    return "MQTT 错误 " + std::to_string(result) + "（" + mosquitto_strerror(result) + "）";
}

std::string refusalReason(int connackCode)
{
    // Code 0 means accepted; Publisher handles it before calling here.
    switch (connackCode) {
    case 1:
        return "服务器不接受本程序的协议版本（MQTT 3.1.1）";
    case 2:
        return "服务器不接受本程序的客户端标识";
    case 3:
        return "服务器暂不可用";
    case 4:
        return "用户名或口令错误";
    case 5:
        return "未获授权（用户名或口令错误，或不允许匿名连接）";
    default:
        break;
    }
    return "服务器拒绝连接（代码 " + std::to_string(connackCode) + "）";
}

} // namespace feed
