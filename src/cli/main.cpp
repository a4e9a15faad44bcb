/*
 * Turns the command line into one of three endings: the help text, an error with its exit code, or
 * a command run with the settings folder.
 */
#include "cli/CommSetDefaults.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/OutputFile.h"
#include "cli/Report.h"
#include "util/AppFolders.h"

#include <QCoreApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Copied before QCoreApplication is built, since Qt may remove the options it knows from argv.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    QCoreApplication app(argc, argv);

    // Beside the program in a build folder; the user's settings folder for an
    // installed program.
    const QString folder = util::settingsFolder();
    const cli::Parsed parsed = cli::parseCommandLine(args, cli::readCommSetDefaults(folder));
    if (!parsed.help.empty()) {
        cli::OutputFile out;
        // close() is checked as well, because buffered output may fail only then.
        if (!out.write(parsed.help) || !out.close()) {
            cli::Report(cli::Format::Text, out)
                .failure({"output", out.name(), out.failureText(), cli::kOutputFailed});
            return cli::kOutputFailed;
        }
        return cli::kDone;
    }
    if (parsed.error) {
        cli::OutputFile out;
        cli::Report(parsed.format, out).failure(*parsed.error);
        cli::say("试试 wx7140d --help。\n");
        return parsed.error->exitCode;
    }
    for (const std::string& note : parsed.notes) {
        cli::say("wx7140d: " + note + "\n");
    }
    // Help and errors have returned by now, so the parser must have filled in the invocation.
    return cli::runCommand(*parsed.invocation, folder);
}
