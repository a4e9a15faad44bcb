#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "link/Protocol.h"
#include "serial/CommSettings.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The plain Unix event dispatcher waits with nanosecond time-outs where
    // the GLib one rounds each wait to a millisecond: the poll cadence
    // depends on it.
    qputenv("QT_NO_GLIB", "1");
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    QCoreApplication app(argc, argv);

    const QString folder = QCoreApplication::applicationDirPath();
    const CommSettings settings = readCommSettings(folder);
    cli::Defaults defaults;
    if (settings.port && *settings.port > 0) {
        defaults.port = *settings.port;
    }
    if (rtu::isLineRate(settings.rate)) {
        defaults.baud = settings.rate;
    }

    const cli::Parsed parsed = cli::parseCommandLine(args, defaults);
    if (!parsed.help.empty()) {
        std::fputs(parsed.help.c_str(), stdout);
        return cli::kDone;
    }
    if (!parsed.invocation) {
        std::fprintf(stderr, "wx7140d: %s\n试试 wx7140d --help。\n", parsed.error.c_str());
        return cli::kBadUsage;
    }
    return cli::runCommand(*parsed.invocation, folder);
}
