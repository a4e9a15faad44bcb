// wx7140d-certificate: the certificate of a saved verification record, so a
// program that must not load Qt Gui (the command line) has its PDF drawn by
// this one, and an archived record can be printed again.
#include "certificate/Certificate.h"
#include "verify/RecordJson.h"
#include "verify/SaveWhole.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <variant>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("wx7140d-certificate", text);
}

void say(FILE* to, const QString& text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fputc('\n', to);
}

} // namespace

int main(int argc, char** argv)
{
    // No display is needed to draw a page: the offscreen platform has the
    // fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString usage = tr("用法：wx7140d-certificate 记录.json [证书.pdf]\n"
                             "由校验记录（JSON）生成一页 A4 的校验证书（PDF）；不给出证书文件时，"
                             "写在记录旁、与记录同名。\n"
                             "退出码：0 完成，1 记录无法读取或证书无法保存，2 用法有误。");
    if (args.contains("-h") || args.contains("--help")) {
        say(stdout, usage);
        return 0;
    }
    if (args.isEmpty() || args.size() > 2 || args.first().startsWith('-')) {
        say(stderr, usage);
        return 2;
    }
    const QString recordPath = args[0];
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly)) {
        say(stderr, tr("无法读取 %1：%2").arg(recordPath, record.errorString()));
        return 1;
    }
    const auto read = verify::recordFromJson(record.readAll());
    if (const auto* why = std::get_if<QString>(&read)) {
        say(stderr, tr("%1：%2").arg(recordPath, *why));
        return 1;
    }
    const QFileInfo info(recordPath);
    const QString pdfPath =
        args.size() == 2 ? args[1]
                         : info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
    const QByteArray pdf = certificate::certificatePdf(std::get<verify::VerificationRecord>(read));
    if (const auto why = verify::saveWhole(pdfPath, pdf)) {
        say(stderr, tr("未能保存 %1：%2").arg(pdfPath, *why));
        return 1;
    }
    say(stdout, pdfPath);
    return 0;
}
